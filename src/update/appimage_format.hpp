#pragma once

#include "base/error.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::update {

// Whether the file can take the place of the running AppImage: an ELF file of
// 64-bit class, little-endian, for x86-64 (e_machine 62), carrying the AppImage
// type-2 mark ('A' 'I' 2 at offset 8 of the header). Reads the header at
// offset 0 without moving the file's position. Fails with "invalid updater
// binary format: ..." and the reason.
Status check_appimage_format(const platform::ReadOnlyFile& file);

}  // namespace tessary::update
