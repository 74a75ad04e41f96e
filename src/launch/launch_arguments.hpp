#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/target_platform.hpp"
#include "launch/gml_user.hpp"
#include "model/json_value.hpp"

namespace tessary::launch {

// Turning a version description's argument templates into the game's plain
// argument lists. Placeholders are "${key}".

using PlaceholderMap = std::map<std::string, std::string, std::less<>>;

// What one launch fills the placeholders from.
struct PlaceholderInputs {
  const GmlUser& user;
  std::string_view version_name;
  // The assembly's game folder (the game's working folder) and data folder.
  const std::filesystem::path& game_dir;
  const std::filesystem::path& data_dir;
  std::string_view asset_index_name;
  const std::vector<std::string>& classpath;
};

inline constexpr std::string_view kLauncherName = "Tessary Launcher";
inline constexpr std::string_view kLauncherVersion = TESSARY_VERSION;

// The placeholders of a launch: the 21 keys of current descriptions and those
// of older and mod-loader ones (library_directory, classpath_separator,
// user_properties "{}", auth_session the access token, game_assets the assets
// folder). Paths are written as text with invalid UTF-8 replaced, the
// classpath joined with the platform's separator (an entry holding the
// separator fails, see join_classpath).
Result<PlaceholderMap> launch_placeholders(const PlaceholderInputs& inputs,
                                           const core::LaunchPlatform& platform = core::kThisPlatform);

// The six feature flags of a launch, all false: is_demo_user,
// has_custom_resolution, has_quick_plays_support, is_quick_play_singleplayer,
// is_quick_play_multiplayer, is_quick_play_realms.
json::Object launch_features();

// The text with every "${key}" of a key in the map replaced by its value, in
// one pass from left to right: what a value inserts is never read again, so a
// value holding "${auth_access_token}" stays as it is. Unknown keys stay.
std::string substitute_placeholders(std::string_view text, const PlaceholderMap& placeholders);

// The texts of an argument array: text elements always, object elements when
// their "rules" allow (with `features`) and then their "value" (a text, or the
// texts of an array); each substituted. Absent counts as empty.
std::vector<std::string> expand_argument_list(const json::Value* arguments, const PlaceholderMap& placeholders,
                                              const json::Object& features,
                                              const core::LaunchPlatform& platform = core::kThisPlatform);

// The older single-text game arguments ("minecraftArguments"): split at white
// space first, then each piece substituted, so a value holding a blank stays
// one argument; pieces that come out empty are dropped. Not a text, or blank:
// no arguments.
std::vector<std::string> expand_legacy_arguments(const json::Value* minecraft_arguments,
                                                 const PlaceholderMap& placeholders);

// The Java options without the heap sizes (those beginning "-Xmx" or "-Xms").
std::vector<std::string> strip_memory_args(const std::vector<std::string>& options);

// A module loader's ignore list ("-DignoreList=a,b,…", which keeps the jars
// whose file names begin with one of its items off the module layer) that
// names the game's own jar as "<version_name>.jar" is made to name every
// client jar the classpath actually holds (`client_jars`, paths), so that the
// vanilla jar of a parent, or a client.jar, stays off it too. Other options
// are left as they are.
void cover_client_jars_in_ignore_list(std::vector<std::string>& options, std::string_view version_name,
                                      const std::vector<std::string>& client_jars);

// Sets the value after the first `option` at an option position (appending it
// when the option is last), or appends the option and the value; nothing when
// either is empty. Option positions are the elements that begin with "--" and
// are not the value of the option before them, so a value that looks like an
// option is never taken for one.
void set_game_option(std::vector<std::string>& args, std::string_view option, std::string_view value);

}  // namespace tessary::launch
