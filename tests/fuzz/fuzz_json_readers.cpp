// libFuzzer target: the JSON readers of both forms and the round trip.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/json_fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessary::fuzzing::check_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
