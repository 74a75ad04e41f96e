/*
 * Ends each test by scanning launcher.log, so a failure shows what leaked beside the log.
 */
#include "support/web_api_fixture.hpp"

#include "core/config_files.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

void WebApiFixture::TearDown() {
  EXPECT_EQ(leaked_secrets(launcher_log()), std::vector<std::string>{}) << launcher_log();
}

}  // namespace tessary::testing
