/*
 * Counts recent ends: at 0, 30 and 60 s the first has expired, leaving two.
 */
#include "host/page_crashes.hpp"

namespace tessary::host {

bool PageCrashes::note(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
  ends_.push_back(now);
  return ends_.size() >= kLimit;
}

}  // namespace tessary::host
