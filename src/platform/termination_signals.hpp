#pragma once

#include <string>

namespace tessary::platform {

// For long-running tools that stop cleanly when asked to end (Ctrl+C, or the
// system's request to terminate).

// Holds back the termination requests from the calling thread and from every
// thread it starts afterwards, so that only `wait_for_termination_request`
// receives them. Call first in main, before any thread starts.
void hold_termination_requests();

// Waits until a termination request arrives; returns its name ("SIGINT", "SIGTERM").
std::string wait_for_termination_request();

}  // namespace tessary::platform
