#include "support/web_api_fixture.hpp"

#include "core/config_files.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

void WebApiFixture::TearDown() {
  EXPECT_EQ(leaked_secrets(launcher_log()), std::vector<std::string>{}) << launcher_log();
}

std::string WebApiFixture::launcher_log() const { return config_file(core::kLauncherLogFile).value_or(""); }

std::optional<std::string> WebApiFixture::config_file(std::string_view name) const {
  const auto path = config_dir() / name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file(path);
}

}  // namespace tessary::testing
