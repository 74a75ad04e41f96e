/*
 * Turns the free text of an updater failure into a short fixed reason by looking for known words,
 * then builds the message around it. The words are matched against texts written elsewhere, such
 * as the "invalid updater binary format" errors of the AppImage checks, so rewording an error
 * there can change the reason given here.
 */
#include "update/failure_classification.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <initializer_list>

#include "base/text_case.hpp"
#include "core/logging.hpp"
#include "net/http_status.hpp"

namespace tessary::update {

namespace {

struct ReasonRule {
  // The text holds any of `any`, and every one of `all`.
  std::initializer_list<std::string_view> any;
  // An empty list sets no condition, for this field and for `any` alike.
  std::initializer_list<std::string_view> all;
  std::string_view reason;
};

// The first match wins, so order counts: "signature field was not set" also fits the broader
// signature rule and must meet the missing-signature rule first. Words must be lower case, as the
// text is lowered before the search.
const ReasonRule kReasonRules[] = {
    {{"public key", "base64"}, {}, "invalid public key"},
    {{}, {"signature", "field was not set"}, "missing signature"},
    {{"signature", "minisign"}, {}, "invalid signature"},
    {{"valid release json", "release json"}, {}, "invalid update feed json"},
    {{}, {"target", "not found"}, "mismatch target/arch"},
    {{"invalid updater binary format"}, {}, "unsupported bundle"},
    {{"insecure protocol"}, {}, "insecure endpoint"},
};

}  // namespace

std::string_view updater_failure_reason(std::string_view failure) {
  const std::string text = base::to_lower_ascii(failure);
  const auto holds = [&](std::string_view word) { return text.find(word) != std::string::npos; };
  for (const auto& rule : kReasonRules) {
    const bool any = rule.any.size() == 0 || std::any_of(rule.any.begin(), rule.any.end(), holds);
    const bool all = std::all_of(rule.all.begin(), rule.all.end(), holds);
    if (any && all) return rule.reason;
  }
  return "updater failure";
}

std::string classify_updater_error(std::string_view action, std::string_view failure, const UpdateFeed* feed,
                                   const UpdateContext& context) {
  std::string message = fmt::format("Updater {} failed: {}. current={} target={} arch={} detail={}", action,
                                    updater_failure_reason(failure), base::to_string(context.current_version),
                                    context.target, context.arch, failure);
  if (feed != nullptr) {
    message += fmt::format(" feed_url={} feed_status={} remote={} artifact={}", feed->endpoint_url,
                           net::status_text(feed->status), feed->version_text, feed->artifact_url);
  }
  core::log_line(fmt::format("[updater] {}", message));
  // The body goes to the log only; the returned message leaves it out.
  if (feed != nullptr) core::log_line(fmt::format("[updater] feed body={}", feed->body));
  return message;
}

}  // namespace tessary::update
