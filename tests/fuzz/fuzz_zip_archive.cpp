// libFuzzer target: unpacking a zip archive, and its entry names, as native jars and
// runtime archives are unpacked, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/archive_fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessary::fuzzing::check_zip_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
