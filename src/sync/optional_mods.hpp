#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "model/assembly_records.hpp"
#include "model/optional_mod_records.hpp"
#include "net/http_client.hpp"

// The optional mods of the assemblies: the list at the network's optional-mods
// endpoint, the mods offered to one assembly, and the player's choice, kept
// per assembly in "optional_mods_{key}.json" of the configuration folder.
namespace tessary::sync {

struct OptionalModsFetchSettings {
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  // Fails the request when nothing arrives for this long.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
  // The whole request: a list that does not come in this time is not had,
  // and the install goes on without it.
  std::chrono::milliseconds overall_limit = std::chrono::seconds(15);
};

// name=value pairs in the application/x-www-form-urlencoded form: letters,
// digits and "*-._" as they are, a space as "+", every other byte as %XX.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The request URL: the configured URL with "profile" (the profile's name as
// it is) and, when its trimmed `serverName` is not empty, "server" (as it is)
// appended after any query it has. Fails with "invalid optional mods url: {}"
// (the trimmed text) and the parser's error.
Result<std::string> optional_mods_request_url(std::string_view configured_url, const model::ServerProfile& profile);

// The mods at the endpoint, in the reply's order: a JSON array, or an object
// whose "items" holds it. Empty without a request when the URL is blank.
// Fails with "invalid optional mods url: {}", "optional mods request failed
// for {}", "optional mods request failed with status {}", "optional mods json
// parse failed" or "optional mods payload invalid".
Result<std::vector<model::OptionalMod>> fetch_optional_mods(const net::HttpClient& client,
                                                            std::string_view configured_url,
                                                            const model::ServerProfile& profile,
                                                            const OptionalModsFetchSettings& settings = {});

// The mods offered to the assembly: those without `profiles` (or with an empty
// list), and those with an entry that, trimmed and lower-cased, is the
// profile's name or `serverName` (present, even blank) treated the same way.
std::vector<model::OptionalMod> filter_optional_mods_for_profile(std::vector<model::OptionalMod> mods,
                                                                 const model::ServerProfile& profile);

// The stored choice as saved; empty when the file is missing, unreadable or
// not a JSON array of texts. Never fails.
std::vector<std::string> load_optional_mods_selection(const model::ServerProfile& profile);

// Writes the ids as they are (an empty list is an empty array); fails with
// "failed to save optional mods selection" and the cause.
Status save_optional_mods_selection(const model::ServerProfile& profile, const std::vector<std::string>& ids);

// The ids trimmed and lower-cased, blank ones dropped, duplicates merged, in
// byte order: the chosen set that an install applies and records.
std::vector<std::string> normalize_selected_ids(const std::vector<std::string>& ids);

// Whether the mod's id, trimmed and lower-cased, is in the chosen set.
bool optional_mods_selected_match(const model::OptionalMod& mod, const std::unordered_set<std::string>& selected);

}  // namespace tessary::sync
