#include "platform/installer_start.hpp"

#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;

namespace {

TEST(InstallerStart, TheInstallerIsStartedOnItsOwn) {
  tessary::testing::TempFolder tmp;
  // A stand-in installer that ends at once.
  fs::copy_file(platform::executable_dir().value() / "child-helper.exe", tmp / "setup.exe");
  auto started = platform::start_installer({(tmp / "setup.exe").string(), {"/S"}});
  EXPECT_TRUE(started.has_value()) << started.error().chain();
}

TEST(InstallerStart, AProgramThatIsNotThereIsAnError) {
  tessary::testing::TempFolder tmp;
  auto started = platform::start_installer({(tmp / "missing-setup.exe").string(), {"/S"}});
  EXPECT_FALSE(started.has_value());
}

}  // namespace
