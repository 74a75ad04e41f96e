// libFuzzer target: the glob matcher (compared with a second reading of its
// rules on short inputs), path normalisation and validation, and pattern
// expansion.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/glob_fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessary::fuzzing::check_glob_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
