/*
 * Lets an environment variable fix the free space that the platform code reports.
 */
#include "test_hooks.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/free_space.hpp"

namespace tessary::harness {

void apply_test_hooks() {
  if (const auto text = platform::get_env("TESSARY_TEST_HOOK_FREE_SPACE_BYTES")) {
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), bytes);
    // The whole text must parse: "12MB" stops after 12 and is ignored.
    if (ec == std::errc() && end == text->data() + text->size()) platform::set_free_space_stand_in(bytes);
  }
}

}  // namespace tessary::harness
