/*
 * Reads the first 64 bytes of the file and tests them from the general to the specific: ELF, then
 * class and byte order, then machine, then the AppImage mark. The first test that fails gives the
 * reason in the error, so each later test can rely on the earlier ones.
 */
#include "update/appimage_format.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdint>

namespace tessary::update {

namespace {

// The ELF header fields read, as offsets into it.
constexpr std::size_t kIdentClass = 4;
constexpr std::size_t kIdentData = 5;
constexpr std::size_t kAppImageMark = 8;
constexpr std::size_t kMachine = 18;
constexpr std::size_t kHeaderBytes = 64;

constexpr unsigned char kClass64 = 2;
constexpr unsigned char kLittleEndian = 1;
constexpr std::uint16_t kMachineX86_64 = 62;

Status invalid(std::string_view why) {
  return fail(fmt::format("invalid updater binary format: the update is not an x86-64 AppImage ({})", why));
}

}  // namespace

Status check_appimage_format(const platform::ReadOnlyFile& file) {
  std::array<char, kHeaderBytes> header{};
  auto read = file.read_at(0, header);
  if (!read) return fail("failed to read the update's header", std::move(read.error()));
  // A plain char may be signed; without the cast a byte above 0x7F would turn negative in the
  // comparisons and the shift.
  const auto byte = [&header](std::size_t at) { return static_cast<unsigned char>(header[at]); };
  if (*read < kHeaderBytes || byte(0) != 0x7F || byte(1) != 'E' || byte(2) != 'L' || byte(3) != 'F') {
    return invalid("not an ELF file");
  }
  if (byte(kIdentClass) != kClass64 || byte(kIdentData) != kLittleEndian) {
    return invalid("not a 64-bit little-endian ELF file");
  }
  // Low byte first, which the little-endian test above allows: 0x3E, 0x00 gives 62.
  const std::uint16_t machine = static_cast<std::uint16_t>(byte(kMachine) | (byte(kMachine + 1) << 8));
  if (machine != kMachineX86_64) return invalid(fmt::format("built for ELF machine {}", machine));
  if (byte(kAppImageMark) != 'A' || byte(kAppImageMark + 1) != 'I' || byte(kAppImageMark + 2) != 2) {
    return invalid("no AppImage type 2 mark");
  }
  return {};
}

}  // namespace tessary::update
