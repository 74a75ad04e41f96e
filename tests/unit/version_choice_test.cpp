// Which version description is an assembly's game: by the loader's and the
// version's names, else by the chains of "inheritsFrom".

#include "core/version_choice.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/case_name.hpp"

using namespace tessary;

namespace {

struct ChoiceCase {
  const char* name;
  const char* loader;
  const char* mc;
  // The order matters: when neither names nor chains settle the choice, the first one is taken, as
  // in ACycleReachesNothing.
  std::vector<std::string> names;
  // Each description's "inheritsFrom".
  std::map<std::string, std::string> parents;
  // Empty only where there is nothing to choose from.
  std::optional<std::string> chosen;
  // Whether the rule needed the chains.
  bool reads_chains;
};

class VersionChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(VersionChoice, ChoosesTheGame) {
  const ChoiceCase& c = GetParam();
  int asked = 0;
  // The rule reads a parent through this callback, by index into names, so a parent outside names
  // cannot be asked about. In AChainThroughAMissingDescriptionReachesNothing, pack-1 has a parent
  // in the map but is not among the names, so the chain of pack-2 stops there.
  const auto chosen = core::choose_version_description(c.names, c.loader, c.mc, [&](std::size_t i) {
    ++asked;
    const auto found = c.parents.find(c.names[i]);
    return found != c.parents.end() ? std::optional<std::string>(found->second) : std::nullopt;
  });
  // The choice is an index; turned back into a name, a failure shows which description was taken.
  EXPECT_EQ(chosen ? std::optional<std::string>(c.names[*chosen]) : std::nullopt, c.chosen);
  EXPECT_EQ(asked > 0, c.reads_chains);
  // Once the chains are needed, the number of questions equals the number of descriptions: three
  // names mean asked is 3.
  if (c.reads_chains) {
    EXPECT_EQ(asked, static_cast<int>(c.names.size()));
  }
}

// For forge, both 1.20.1-forge-47.2.0 and 1.20.1-neoforge-20.1.1 hold the loader and the version,
// and the earlier one wins. In ALeafThatReachesTheVersion, top-pack reaches 1.20.1 through
// base-pack and no other description inherits from it, so it is preferred to both.
INSTANTIATE_TEST_SUITE_P(
    Rows, VersionChoice,
    ::testing::Values(
        ChoiceCase{"NoLoaderTheVersionSOwn", "", " 1.20.1 ", {"1.20", "1.20.1", "fabric-loader-1.20.1"}, {},
                   "1.20.1", false},
        ChoiceCase{"NoLoaderANameHoldingTheVersion", "", "1.20.1", {"1.20", "fabric-loader-1.20.1"}, {},
                   "fabric-loader-1.20.1", false},
        ChoiceCase{"LoaderAndVersion", "Fabric", "1.20.1", {"1.20.1", "fabric-loader-0.15.11-1.20.1"}, {},
                   "fabric-loader-0.15.11-1.20.1", false},
        ChoiceCase{"AnInstallerIdWithoutTheVersion", "neoforge", "1.21.1", {"1.21.1", "neoforge-21.1.77"},
                   {{"neoforge-21.1.77", "1.21.1"}}, "neoforge-21.1.77", false},
        ChoiceCase{"ForgeAlsoNamesNeoforgeByteOrder", "forge", "1.20.1",
                   {"1.20.1", "1.20.1-forge-47.2.0", "1.20.1-neoforge-20.1.1"}, {}, "1.20.1-forge-47.2.0", false},
        ChoiceCase{"AChainThroughAMissingDescriptionReachesNothing", "vanilla", "1.12.2",
                   {"1.12.2", "1.8.9", "pack-2"}, {{"pack-2", "pack-1"}, {"pack-1", "1.12.2"}}, "1.12.2", true},
        ChoiceCase{"ALeafThatReachesTheVersion", "forge", "1.20.1", {"1.20.1", "base-pack", "top-pack"},
                   {{"top-pack", "base-pack"}, {"base-pack", "1.20.1"}}, "top-pack", true},
        ChoiceCase{"TheVersionAloneIsItsOwnLeaf", "vanilla", "1.8.9", {"1.8.9"}, {}, "1.8.9", true},
        ChoiceCase{"NoChainReachesTheVersionTheFirst", "forge", "1.20.1", {"1.19.2", "pack"},
                   {{"pack", "1.19.2"}}, "1.19.2", true},
        ChoiceCase{"ACycleReachesNothing", "forge", "1.20.1", {"a", "b"}, {{"a", "b"}, {"b", "a"}}, "a", true},
        ChoiceCase{"ALoaderWithoutAVersionTheFirst", "quilt", "", {"a", "b"}, {}, "a", false},
        ChoiceCase{"NothingToChooseFrom", "fabric", "1.20.1", {}, {}, std::nullopt, false}),
    tessary::testing::CaseName());

}  // namespace
