/*
 * Asks the endpoint for the optional mods, narrows the list to one profile and keeps the chosen
 * ids in a file. The URL built by optional_mods_request_url goes into the request of
 * fetch_optional_mods, and filter_optional_mods_for_profile works on a list already fetched.
 * Profile names are trimmed and lower-cased on both sides before they are compared, but
 * optional_mods_selected_match does this to the mod's id alone, so its set must already hold ids
 * in the form normalize_selected_ids gives.
 */
#include "sync/optional_mods.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "core/config_store.hpp"
#include "core/game_folders.hpp"
#include "model/json_text_reader.hpp"
#include "model/record_io.hpp"
#include "net/http_status.hpp"
#include "net/url.hpp"

namespace tessary::sync {

namespace {

bool is_form_safe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

void append_form_encoded(std::string& out, std::string_view text) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  // Bytes are taken unsigned so that one above 0x7F gives a digit index from 0 to 15 after the
  // shift, not a negative one. UTF-8 text is encoded byte by byte: 0xC3 0xA9 becomes "%C3%A9".
  for (unsigned char c : text) {
    if (is_form_safe(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0x0f];
    }
  }
}

}  // namespace

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    append_form_encoded(out, name);
    out += '=';
    append_form_encoded(out, value);
  }
  return out;
}

Result<std::string> optional_mods_request_url(std::string_view configured_url, const model::ServerProfile& profile) {
  const std::string trimmed(base::trim_unicode(configured_url));
  auto url = net::parse_absolute_url(trimmed);
  if (!url) return fail(fmt::format("invalid optional mods url: {}", trimmed), std::move(url.error()));
  std::vector<std::pair<std::string, std::string>> pairs{{"profile", profile.name}};
  if (profile.server_name && !base::trim_unicode(*profile.server_name).empty()) {
    pairs.emplace_back("server", *profile.server_name);
  }
  std::string text = url->text;
  std::string fragment;
  // The fragment is set aside because a query must stand before the "#"; it goes back on after the
  // pairs. This also keeps a "?" inside the fragment from passing for the start of a query.
  if (const std::size_t hash = text.find('#'); hash != std::string::npos) {
    fragment = text.substr(hash);
    text.erase(hash);
  }
  const std::size_t question = text.find('?');
  if (question == std::string::npos) {
    text += '?';
  } else if (question + 1 < text.size() && !text.ends_with('&')) {
    text += '&';
  }
  text += form_urlencode(pairs);
  return text + fragment;
}

Result<std::vector<model::OptionalMod>> fetch_optional_mods(const net::HttpClient& client,
                                                            std::string_view configured_url,
                                                            const model::ServerProfile& profile,
                                                            const OptionalModsFetchSettings& settings) {
  if (base::trim_unicode(configured_url).empty()) return std::vector<model::OptionalMod>{};
  const std::string url = TRY(optional_mods_request_url(configured_url, profile));
  net::HttpRequest request;
  request.url = url;
  request.headers = {{"accept", "application/json"}};
  request.connect_timeout = settings.connect_timeout;
  request.stall_limit = settings.stall_limit;
  request.timeout = settings.overall_limit;
  net::HttpResult result = client.send(request);
  // A failed send can still carry a status in its error, so the status is taken from whichever
  // side is present. Zero in a failure is handled as having had no status at all.
  const int status = result ? result->status : result.error().status;
  if (!result && status == 0) {
    return fail(fmt::format("optional mods request failed for {}", url), std::move(result.error().error));
  }
  if (!net::is_success_status(status)) {
    return fail(fmt::format("optional mods request failed with status {}", net::status_text(status)));
  }
  // The status was a success but the result was still a failure; this is reported with the same
  // text as a body that does not parse.
  if (!result) return fail("optional mods json parse failed", std::move(result.error().error));
  auto value = json::parse(result->body);
  if (!value) return fail("optional mods json parse failed", Error(value.error().text()));
  const json::Value* items = &*value;
  // An object without "items" is passed on whole to the record reader, as is any other value.
  if (value->is_object()) {
    if (const json::Value* inner = value->get("items")) items = inner;
  }
  auto mods = model::read_value_as<std::vector<model::OptionalMod>>(*items);
  if (!mods) return fail("optional mods payload invalid", std::move(mods.error()));
  return std::move(*mods);
}

std::vector<model::OptionalMod> filter_optional_mods_for_profile(std::vector<model::OptionalMod> mods,
                                                                 const model::ServerProfile& profile) {
  // A set merges a name and a server name that become equal, and each entry of a mod then costs
  // one lookup.
  std::unordered_set<std::string> keys{base::trim_lower_unicode(profile.name)};
  if (profile.server_name) keys.insert(base::trim_lower_unicode(*profile.server_name));
  std::vector<model::OptionalMod> kept;
  for (model::OptionalMod& mod : mods) {
    const bool offered = !mod.profiles || mod.profiles->empty() ||
                         std::any_of(mod.profiles->begin(), mod.profiles->end(), [&keys](const std::string& entry) {
                           return keys.contains(base::trim_lower_unicode(entry));
                         });
    if (offered) kept.push_back(std::move(mod));
  }
  return kept;
}

std::vector<std::string> load_optional_mods_selection(const model::ServerProfile& profile) {
  auto stored = core::read_json_file<std::vector<std::string>>(core::optional_mods_selection_path(profile));
  // The read has two layers: the outer one is empty on failure, the inner one when there is no
  // value. Both give an empty choice.
  if (!stored || !*stored) return {};
  return std::move(**stored);
}

Status save_optional_mods_selection(const model::ServerProfile& profile, const std::vector<std::string>& ids) {
  if (auto st = core::write_json_file(core::optional_mods_selection_path(profile), ids); !st) {
    return fail("failed to save optional mods selection", std::move(st.error()));
  }
  return {};
}

std::vector<std::string> normalize_selected_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    std::string normalized = base::trim_lower_unicode(id);
    if (!normalized.empty()) out.push_back(std::move(normalized));
  }
  // std::unique merges only neighbours, so the sort must come first: " B", "a", "b" become "b",
  // "a", "b", then "a", "b", "b", and end as "a", "b".
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool optional_mods_selected_match(const model::OptionalMod& mod, const std::unordered_set<std::string>& selected) {
  return selected.contains(base::trim_lower_unicode(mod.id));
}

}  // namespace tessary::sync
