#pragma once

#include <cstdint>
#include <span>

namespace tessary::base {

// A run of code points whose simple lower-case mapping moves them by the same
// distance: every `step`-th code point from `first` to `last` (both included)
// lower-cases to itself plus `delta`; the ones between map to themselves.
struct LowerCaseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t step;
};

// The runs in ascending order, without overlap, for every code point above
// U+007F that has a simple lower-case mapping (tools/lower_case_table makes
// them from the C library's Unicode tables).
std::span<const LowerCaseRun> lower_case_runs();

}  // namespace tessary::base
