// libFuzzer target: the zip reader, entry names and unpacking (native jars and
// runtime archives) on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/archive_fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tessary::fuzzing::check_zip_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
