#pragma once

namespace tessary::harness {

// The stand-ins that a headless driver built for tests takes from its
// environment, before start-up:
// - TESSARY_TEST_HOOK_FREE_SPACE_BYTES, a number of bytes that every free
//   space check finds (platform/free_space.hpp).
// A value that is not a number is ignored. The launcher has none of these.
void apply_test_hooks();

}  // namespace tessary::harness
