#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/assembly_records.hpp"
#include "model/json_value.hpp"

// Reading the remote manifests: the assembly manifest (at the profile's
// `manifestUrl`) and the game manifest (below its `buildUrl`) share one form:
// {"version": ..., "payload": {"version", "files", "directory_policy", "scope"}}.
// Nothing here touches the network, the disk or the log.
namespace tessary::sync {

// The game manifest's address: the trimmed `buildUrl` without its trailing
// slashes, followed by "/game/manifest.tsr"; none without a non-blank one.
std::optional<std::string> game_manifest_url(const model::ServerProfile& profile);

// A manifest's version as text: "true"/"false", a number's JSON text (an
// integer in decimal, any other number in its shortest form), a trimmed
// non-empty string; none for null, arrays, objects and blank strings.
std::optional<std::string> json_value_to_text(const json::Value& value);

// The version of a manifest document: its top-level "version", else its
// payload's "version", each by json_value_to_text.
std::optional<std::string> manifest_version(const json::Value& document);

// A list of texts in the text list form: one string gives one item, an array
// its string items in order; each trimmed, blank ones dropped. Anything else
// (and no value) gives an empty list.
std::vector<std::string> json_string_list(const json::Value* value);

// Role ids: an integer gives one, an array its integer items in order (numbers
// with a fraction or an exponent, out-of-range ones and other values are
// skipped); anything else gives none.
std::vector<std::int64_t> json_role_id_list(const json::Value* value);

// Appends each text that the list does not hold yet (exact bytes), in order.
void extend_unique_strings(std::vector<std::string>& list, const std::vector<std::string>& more);

}  // namespace tessary::sync
