/*
 * Runs a Java command with "-version" and picks the major version out of its text, giving none
 * when the run fails, times out or prints nothing usable.
 */
#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "launch/java_runtime.hpp"
#include "platform/process_run.hpp"

namespace tessary::launch {

// The first pass takes a quoted token up to its first dot: "17.0.2" gives 17, "1.8.0_292" gives 1.
// Output without such a token falls to the first token made of digits alone.
std::optional<std::string> parse_java_version_output(std::string_view text) {
  const std::vector<std::string_view> tokens = base::split_unicode_whitespace(text);
  for (std::string_view token : tokens) {
    if (!token.starts_with('"') || !token.ends_with('"')) continue;
    while (token.starts_with('"')) token.remove_prefix(1);
    while (token.ends_with('"')) token.remove_suffix(1);
    const std::string_view major = base::trim_unicode(token.substr(0, token.find('.')));
    if (!major.empty()) return std::string(major);
  }
  for (std::string_view token : tokens) {
    if (token.find_first_not_of("0123456789") == std::string_view::npos) return std::string(token);
  }
  return std::nullopt;
}

std::optional<std::string> probe_java_version(const std::string& java_command, std::chrono::milliseconds time_limit) {
  auto run = platform::run_captured(platform::ProcessCommand{java_command, {"-version"}}, time_limit);
  if (!run || run->timed_out) return std::nullopt;
  // Java prints its version on standard error, so that text goes first and its tokens win.
  return parse_java_version_output(base::utf8_lossy(run->standard_error) + base::utf8_lossy(run->standard_output));
}

}  // namespace tessary::launch
