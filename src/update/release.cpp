/*
 * Turns the updater service's JSON answer into a Release or an error that says what could not be
 * read. The version is parsed first, without its leading "v"; then the texts are taken, where an
 * absent or null optional one is fine but one of another type is an error. The date passes through
 * a strict parser that checks its ranges and converts to UTC seconds. The running version is only
 * carried along: no comparison with it happens here.
 */
#include "update/release.hpp"

#include <fmt/core.h>

#include <charconv>
#include <chrono>

#include "base/text_trim.hpp"
#include "model/json_text_reader.hpp"

namespace tessary::update {

namespace {

std::string_view without_v(std::string_view version) { return version.starts_with('v') ? version.substr(1) : version; }

// Takes exactly `count` ASCII digits, so a sign or a space fails. Callers ask for at most four,
// which keeps `out` far from overflow; after a failure it may hold part of a number.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The text under `key` when it is a string; none when absent or null.
Result<std::optional<std::string>> optional_text(const json::Value& document, std::string_view key) {
  const json::Value* value = document.get(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(fmt::format("could not read release JSON: `{}` is not a string", key));
  return std::optional<std::string>(*value->string_if());
}

// A text of nothing but white space counts as not set, and the result comes back trimmed.
Result<std::string> required_text(const json::Value& document, std::string_view key) {
  auto text = TRY(optional_text(document, key));
  if (!text || base::trim_unicode(*text).empty()) {
    return fail(fmt::format("the `{}` field was not set in the release JSON", key));
  }
  return std::string(base::trim_unicode(*text));
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339_unix(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The order matters: the length is tested before `text[4]` and the later separators are indexed
  // directly, while digits_at checks its own bounds.
  if (!digits_at(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits_at(text, 5, 2, month) ||
      text[7] != '-' || !digits_at(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !digits_at(text, 11, 2, hour) || text[13] != ':' || !digits_at(text, 14, 2, minute) || text[16] != ':' ||
      !digits_at(text, 17, 2, second)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A dot needs at least one digit after it; the digits themselves are skipped, not rounded.
    if (at == first) return std::nullopt;
  }
  int offset_minutes = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh = 0, om = 0;
    // Two digits read at `at + 1` prove only that the text reaches `at + 3`, so the colon's place
    // needs a bounds test of its own.
    if (!digits_at(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digits_at(text, at + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    // "-05:30" becomes -330 minutes.
    offset_minutes = (oh * 60 + om) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    // A time without a zone cannot be placed in UTC and gives none.
    return std::nullopt;
  }
  // Text after the zone is refused. Second 60 is let through for leap seconds and counts as the
  // first second of the next minute.
  if (at != text.size() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Refuses dates the calendar lacks, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  // The offset is subtracted, as local time runs ahead of UTC by it: 12:00 at +02:00 is 43200 -
  // 7200 = 36000 seconds into the day, 10:00 UTC.
  return static_cast<std::int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second -
         static_cast<std::int64_t>(offset_minutes) * 60;
}

std::string release_target(const core::LaunchPlatform& platform) {
  return fmt::format("{}-{}", platform.update_target, platform.arch);
}

Result<Release> read_release(std::string_view body, std::string_view current_version) {
  auto document = json::parse(body);
  if (!document) return fail(fmt::format("could not read release JSON: {}", document.error().text()));
  if (!document->is_object()) return fail("could not read release JSON: the document is not an object");
  const std::string version = TRY(required_text(*document, "version"));
  auto parsed = base::parse_semantic_version(without_v(version));
  if (!parsed) return fail(fmt::format("could not read release JSON: {}", parsed.error().message()));
  Release release;
  release.parsed_version = std::move(*parsed);
  release.current_version = std::string(current_version);
  release.version = std::string(without_v(version));
  release.notes = TRY(optional_text(*document, "notes"));
  if (auto date = TRY(optional_text(*document, "pub_date"))) {
    release.date_unix = parse_rfc3339_unix(*date);
    // A date that is present but unreadable fails the whole release instead of being dropped.
    if (!release.date_unix) return fail(fmt::format("could not read release JSON: invalid `pub_date` `{}`", *date));
  }
  // Comes from this build's platform, not from the document.
  release.target = release_target();
  release.signature = TRY(required_text(*document, "signature"));
  release.download_url = TRY(required_text(*document, "url"));
  const json::Value* mandatory = document->get("mandatory");
  // A value of another type, such as the text "true", reads as false without an error.
  release.mandatory = mandatory != nullptr && mandatory->bool_if() != nullptr && *mandatory->bool_if();
  return release;
}

}  // namespace tessary::update
