#pragma once

#include <string>
#include <string_view>

#include "update/update_context.hpp"
#include "update/update_feed.hpp"

namespace tessary::update {

// The reason that a failure text of the updater service stands for: the first
// rule of the table whose words the lower-cased text holds ("invalid public
// key", "missing signature", ..., "updater failure" for anything else).
std::string_view updater_failure_reason(std::string_view failure);

// The page's message for a failure of the updater service's check, download or
// installation: "Updater {action} failed: {reason}. current={} target={}
// arch={} detail={failure}", followed by the feed's URL, status, version and
// artifact when a feed is given. Logs the message, and the feed's body.
std::string classify_updater_error(std::string_view action, std::string_view failure, const UpdateFeed* feed,
                                   const UpdateContext& context);

}  // namespace tessary::update
