#pragma once

#include "core/version_rules.hpp"

namespace tessary::launch {

// The rule lists of version descriptions are read alike by the launch and the
// sync (core/version_rules.hpp).
using core::item_allowed;
using core::rules_allow;

}  // namespace tessary::launch
