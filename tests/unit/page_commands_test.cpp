#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "commands/command_table.hpp"
#include "support/test_paths.hpp"

namespace {

// The page reaches the launcher through the commands of its api module,
// each named in one `invoke("name", …)`: they are the command table's, no
// more and no fewer.
TEST(PageCommands, AreTheCommandTablesNames) {
  const std::string api =
      tessary::testing::read_file(std::filesystem::path(TESSARY_SOURCE_DIR) / "frontend/src/api/launcherApi.js");
  std::set<std::string> page;
  const std::regex invoke(R"re(\binvoke\("([a-z_]+)")re");
  for (auto it = std::sregex_iterator(api.begin(), api.end(), invoke); it != std::sregex_iterator(); ++it) {
    page.insert((*it)[1].str());
  }
  std::set<std::string> table;
  for (const auto& entry : tessary::commands::command_table()) table.insert(std::string(entry.name));
  EXPECT_FALSE(table.empty());
  EXPECT_EQ(page, table);
}

}  // namespace
