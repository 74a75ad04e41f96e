/*
 * Produces the final argument strings of a launch in two phases. launch_placeholders builds one
 * map, which both expanders then only read, each passing its texts through
 * substitute_placeholders. The other functions work on lists of plain strings: strip_memory_args
 * returns a filtered copy, while cover_client_jars_in_ignore_list and set_game_option change the
 * caller's list in place. They compare literal text, so they need placeholders to be filled in
 * already wherever an option name or jar name depends on one.
 */
#include "launch/launch_arguments.hpp"

#include <algorithm>

#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "launch/launch_rules.hpp"
#include "launch/libraries.hpp"
#include "launch/path_names.hpp"

namespace tessary::launch {

namespace {

// A string gives one argument, an array one for each string in it, and any other kind nothing.
// Results that come out empty are kept here, unlike in expand_legacy_arguments, so the elements
// after them keep their positions.
void append_value(const json::Value& value, const PlaceholderMap& placeholders, std::vector<std::string>& out) {
  if (const auto text = value.string_if()) {
    out.push_back(substitute_placeholders(*text, placeholders));
  } else if (const json::Array* items = value.array_if()) {
    for (const json::Value& item : *items) {
      if (const auto item_text = item.string_if()) out.push_back(substitute_placeholders(*item_text, placeholders));
    }
  }
}

}  // namespace

Result<PlaceholderMap> launch_placeholders(const PlaceholderInputs& in, const core::LaunchPlatform& platform) {
  // Joined before the map is built, so an entry that join_classpath refuses ends the function here
  // with that error.
  std::string classpath = TRY(join_classpath(in.classpath, platform.classpath_separator));
  return PlaceholderMap{
      {"auth_player_name", in.user.name},
      {"version_name", std::string(in.version_name)},
      {"game_directory", path_text(in.game_dir)},
      {"assets_root", path_text(in.data_dir / "assets")},
      {"assets_index_name", std::string(in.asset_index_name)},
      {"auth_uuid", in.user.uuid},
      {"auth_access_token", in.user.access_token},
      {"clientid", in.user.client_id},
      {"auth_xuid", in.user.xuid},
      {"version_type", in.user.version_type},
      {"user_type", in.user.user_type},
      {"natives_directory", path_text(in.data_dir / "natives")},
      {"launcher_name", std::string(kLauncherName)},
      {"launcher_version", std::string(kLauncherVersion)},
      {"classpath", std::move(classpath)},
      {"quickPlayPath", path_text(in.game_dir / "quickPlay")},
      {"quickPlaySingleplayer", ""},
      {"quickPlayMultiplayer", ""},
      {"quickPlayRealms", ""},
      {"resolution_width", "1280"},
      {"resolution_height", "720"},
      // Keys that older and mod-loader descriptions use besides those above.
      {"library_directory", path_text(in.data_dir / "libraries")},
      {"classpath_separator", std::string(1, platform.classpath_separator)},
      {"user_properties", "{}"},
      {"auth_session", in.user.access_token},
      {"game_assets", path_text(in.data_dir / "assets")},
  };
}

json::Object launch_features() {
  return json::Object{
      {"is_demo_user", false},
      {"has_custom_resolution", false},
      {"has_quick_plays_support", false},
      {"is_quick_play_singleplayer", false},
      {"is_quick_play_multiplayer", false},
      {"is_quick_play_realms", false},
  };
}

// With name set to Alex, "--u=${name}!" finds the opening at 4 and the closing brace at 10,
// appends "--u=" and "Alex", and resumes at 11, leaving "!" for the final append.
std::string substitute_placeholders(std::string_view text, const PlaceholderMap& placeholders) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("${", i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    // An opening without a closing brace ends the search; the rest, the "${" included, is copied
    // as it stands after the loop.
    if (close == std::string_view::npos) break;
    const auto found = placeholders.find(text.substr(open + 2, close - open - 2));
    // With only name known, "${a${name}" first yields the key "a${name". Only the "$" is consumed,
    // so the next search finds the inner "${name}" and the result is "${a" followed by the value.
    if (found == placeholders.end()) {
      // Not a known key: the "$" stays, and a placeholder may still begin
      // right after it.
      out.append(text.substr(i, open + 1 - i));
      i = open + 1;
      continue;
    }
    out.append(text.substr(i, open - i));
    out.append(found->second);
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

std::vector<std::string> expand_argument_list(const json::Value* arguments, const PlaceholderMap& placeholders,
                                              const json::Object& features, const core::LaunchPlatform& platform) {
  std::vector<std::string> out;
  const json::Array* items = arguments != nullptr ? arguments->array_if() : nullptr;
  if (items == nullptr) return out;
  for (const json::Value& item : *items) {
    if (const auto text = item.string_if()) {
      out.push_back(substitute_placeholders(*text, placeholders));
      continue;
    }
    if (!item.is_object()) continue;
    // Checked before "value" is read, so a refused object adds neither its option nor the option's
    // value.
    if (!item_allowed(item, &features, platform)) continue;
    if (const json::Value* value = item.get("value")) append_value(*value, placeholders, out);
  }
  return out;
}

std::vector<std::string> expand_legacy_arguments(const json::Value* minecraft_arguments,
                                                 const PlaceholderMap& placeholders) {
  std::vector<std::string> out;
  const auto text = minecraft_arguments != nullptr ? minecraft_arguments->string_if() : std::nullopt;
  if (!text.has_value()) return out;
  for (std::string_view piece : base::split_unicode_whitespace(*text)) {
    // A piece that was only a placeholder with an empty value vanishes, as
    // it would in a split after the substitution.
    if (std::string arg = substitute_placeholders(piece, placeholders); !arg.empty()) out.push_back(std::move(arg));
  }
  return out;
}

std::vector<std::string> strip_memory_args(const std::vector<std::string>& options) {
  std::vector<std::string> kept;
  for (const std::string& option : options) {
    // A plain prefix test: "-Xmx4G" is dropped, while "-Xmn512m" and "-XX:MaxHeapSize=4g" stay, in
    // their old order.
    if (option.starts_with("-Xmx") || option.starts_with("-Xms")) continue;
    kept.push_back(option);
  }
  return kept;
}

// With version name "1.20.1-loader" and a client jar ending "1.20.1/1.20.1.jar",
// "-DignoreList=asm,1.20.1-loader.jar" gains ",1.20.1.jar".
void cover_client_jars_in_ignore_list(std::vector<std::string>& options, std::string_view version_name,
                                      const std::vector<std::string>& client_jars) {
  constexpr std::string_view kIgnoreList = "-DignoreList=";
  const std::string own_jar = std::string(version_name) + ".jar";
  for (std::string& option : options) {
    if (!option.starts_with(kIgnoreList)) continue;
    // These views point into the option's own text, so the option must not grow while they are in
    // use. New names therefore gather in `added` and are appended last.
    std::vector<std::string_view> items;
    for (std::string_view rest = std::string_view(option).substr(kIgnoreList.size());;) {
      const std::size_t comma = rest.find(',');
      items.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (std::find(items.begin(), items.end(), own_jar) == items.end()) continue;
    std::vector<std::string> added;
    for (const std::string& jar : client_jars) {
      std::string name = base::utf8_of(base::path_from_utf8(jar).filename());
      // Items are prefixes, so "client" already covers "client.jar". Empty items, as in "a,,b",
      // are passed over because every name begins with the empty text and would count as covered.
      const bool covered = std::any_of(items.begin(), items.end(), [&](std::string_view item) {
        return !item.empty() && std::string_view(name).starts_with(item);
      });
      // Two client jars in different folders may share a file name; the second search keeps that
      // name from being added twice.
      if (!covered && std::find(added.begin(), added.end(), name) == added.end()) added.push_back(std::move(name));
    }
    for (const std::string& name : added) option += "," + name;
  }
}

// For "--width" in the list "--a", "--width", "--width", "5", the walk takes the first "--width"
// as the value of "--a", jumps to index 2 and replaces the "5".
void set_game_option(std::vector<std::string>& args, std::string_view option, std::string_view value) {
  if (option.empty() || value.empty()) return;
  std::size_t i = 0;
  while (i < args.size()) {
    if (!args[i].starts_with("--")) {
      ++i;
      continue;
    }
    if (args[i] == option) {
      if (i + 1 < args.size()) {
        args[i + 1] = std::string(value);
      } else {
        args.emplace_back(value);
      }
      return;
    }
    // The element after an option is its value, whatever it looks like.
    i += 2;
  }
  // Reached only when no option position matched, so the pair goes to the end and existing
  // elements do not move.
  args.emplace_back(option);
  args.emplace_back(value);
}

}  // namespace tessary::launch
