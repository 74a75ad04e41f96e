/*
 * Builds zip and tar archives in memory, field by field, with settings such as the CRC, the shared
 * offsets and the sparse maps under the caller's control. ZipBuilder compresses an entry as it is
 * added, and bytes() then lays out the local headers with their data, the central directory and
 * the end record. TarBuilder only stores its entries, and tar() makes the headers, the pax records
 * and the padding. Entries come out in the order of the calls, and a compressor that fails throws
 * std::runtime_error.
 */
#include "support/archive_builder.hpp"

#include <bzlib.h>
#include <fmt/format.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace tessary::testing {

namespace {

// Little-endian, low 16 bits only: 0x0314 becomes the bytes 14 03, and higher bits are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The window bits also choose the wrapper: -15 gives raw deflate for zip entries, 15 + 16 gives a
// gzip header and trailer.
std::string zlib_deflate(std::string_view bytes, int window_bits) {
  z_stream s{};
  if (deflateInit2(&s, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // One deflate call must take all the input, so the buffer has to hold the worst case; a result
  // other than Z_STREAM_END counts as failure.
  std::string out(deflateBound(&s, bytes.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string bzip2(std::string_view bytes) {
  std::string out(bytes.size() + bytes.size() / 100 + 700, '\0');
  // Goes in as the buffer's capacity and comes back as the compressed size.
  auto length = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(bytes.data()),
                               static_cast<unsigned>(bytes.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2");
  }
  out.resize(length);
  return out;
}

std::string zstd(std::string_view bytes) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
  // The return value is either a size or an error code, so it must be checked before the resize.
  if (ZSTD_isError(n)) throw std::runtime_error("zstd");
  out.resize(n);
  return out;
}

std::string xz(std::string_view bytes) {
  std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
  std::size_t pos = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK) {
    throw std::runtime_error("xz");
  }
  out.resize(pos);
  return out;
}

// Zip's LZMA form: version, properties size, properties, then the raw stream
// (the "LZMA alone" output without its 13-byte header), ended by a marker.
std::string zip_lzma(std::string_view bytes) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &options) != LZMA_OK) throw std::runtime_error("lzma");
  std::string out(bytes.size() + bytes.size() / 2 + 1024, '\0');
  s.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  s.avail_in = bytes.size();
  s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  s.avail_out = out.size();
  if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma");
  out.resize(s.total_out);
  lzma_end(&s);
  // The explicit length keeps the final NUL, which a plain C string would lose. The last two bytes
  // are the properties size, 5, in little-endian order.
  std::string zip = std::string("\x10\x02\x05\x00", 4);
  zip += out.substr(0, 5);
  // Bytes 5 to 12 hold the uncompressed size, which this form leaves out.
  zip += out.substr(13);
  return zip;
}

// Gives width - 1 zero-padded digits and a NUL: octal(0644, 8) is "0000644" plus NUL. The value
// must fit those digits, so a 12-byte size field stays below 8 GiB.
std::string octal(std::uint64_t value, std::size_t width) {
  std::string digits = fmt::format("{:0{}o}", value, width - 1);
  digits.resize(width, '\0');
  return digits;
}

// Replaces exactly as many bytes as it writes, so the header keeps its 512 bytes. Longer values
// are cut, and one that fills the field has no NUL after it.
void put_field(std::string& header, std::size_t at, std::string_view value, std::size_t width) {
  header.replace(at, std::min(value.size(), width), value.substr(0, width));
}

// Rounds up to whole 512-byte blocks: 1 becomes 512, 513 becomes 1024, and empty data stays empty.
std::string pad_block(std::string data) {
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

std::string tar_header(std::string_view name, char type, std::uint32_t mode, std::uint64_t size,
                       std::string_view link) {
  std::string h(512, '\0');
  put_field(h, 0, name, 100);
  put_field(h, 100, octal(mode, 8), 8);
  put_field(h, 108, octal(0, 8), 8);
  put_field(h, 116, octal(0, 8), 8);
  put_field(h, 124, octal(size, 12), 12);
  put_field(h, 136, octal(1700000000, 12), 12);
  // The checksum is defined with its own field read as eight spaces, so they must be in place
  // before the sum.
  put_field(h, 148, "        ", 8);
  h[156] = type;
  put_field(h, 157, link, 100);
  // The literal is split so that the NUL and the version "00" are not read as one octal escape;
  // the length 8 keeps the NUL.
  put_field(h, 257,
            std::string_view("ustar\0"
                             "00",
                             8),
            8);
  put_field(h, 265, "root", 32);
  put_field(h, 297, "root", 32);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // Six digits are enough, as 512 bytes of 255 add up to 377000 octal.
  put_field(h, 148, fmt::format("{:06o}", sum), 6);
  h[154] = '\0';
  h[155] = ' ';
  return h;
}

std::string pax_record(std::string_view key, std::string_view value) {
  // The length counts the whole record, its own digits included.
  const std::size_t body = 1 + key.size() + 1 + value.size() + 1;
  // Grows until the digits agree with the total. For path=ab the body is 9: 10 fails, since 2 + 9
  // is 11, and 11 fits.
  std::size_t length = body + 1;
  while (fmt::format("{}", length).size() + body != length) ++length;
  return fmt::format("{} ", length) + std::string(key) + "=" + std::string(value) + "\n";
}

}  // namespace

// The CRC and size describe the uncompressed content, while data holds the compressed form.
ZipBuilder& ZipBuilder::file(std::string name, std::string content, std::optional<std::uint32_t> unix_mode,
                             ZipMethod method) {
  Entry e;
  e.name = std::move(name);
  e.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  e.size = content.size();
  e.unix_mode = unix_mode;
  switch (method) {
    case ZipMethod::Stored:
      e.method = 0;
      e.data = content;
      break;
    case ZipMethod::Deflate:
      e.method = 8;
      e.data = zlib_deflate(content, -15);
      break;
    case ZipMethod::Bzip2:
      e.method = 12;
      e.data = bzip2(content);
      break;
    case ZipMethod::Lzma:
      e.method = 14;
      // For LZMA, bit 1 tells the reader that an end marker closes the stream.
      e.flags = 0x0002;
      e.data = zip_lzma(content);
      break;
    case ZipMethod::Zstd:
      e.method = 93;
      e.data = zstd(content);
      break;
    case ZipMethod::Xz:
      e.method = 95;
      e.data = xz(content);
      break;
  }
  entries_.push_back(std::move(e));
  return *this;
}

// Adds no slash itself: the name must end in one for bytes() to set the directory attribute when
// no mode is given.
ZipBuilder& ZipBuilder::dir(std::string name, std::optional<std::uint32_t> unix_mode) {
  Entry e;
  e.name = std::move(name);
  e.unix_mode = unix_mode;
  e.crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  entries_.push_back(std::move(e));
  return *this;
}

// Needs an entry already added. The changed CRC reaches both the local header and the central
// directory, and a second call restores it.
ZipBuilder& ZipBuilder::damage_last_crc() {
  entries_.back().crc ^= 0x5A5A5A5A;
  return *this;
}

// The fields that the local header and the central directory share: version
// needed, flags, method, time and date, CRC-32, sizes, name and extra lengths.
void ZipBuilder::put_entry_fields(std::string& out, const Entry& e) {
  put16(out, 20);
  put16(out, e.flags);
  put16(out, e.method);
  put16(out, 0);
  // DOS date 1980-01-01: year 0, month 1 (0x20), day 1. Zero would mean month 0 and day 0.
  put16(out, 0x21);
  put32(out, e.crc);
  put32(out, static_cast<std::uint32_t>(e.data.size()));
  put32(out, static_cast<std::uint32_t>(e.size));
  put16(out, static_cast<std::uint32_t>(e.name.size()));
  put16(out, 0);
}

// Gives the previous entry's data a second name, present only in the central directory. Calls can
// be chained, because bytes() has already resolved the offset of the entry referred to.
ZipBuilder& ZipBuilder::share_last(std::string name) {
  Entry copy = entries_.back();
  copy.name = std::move(name);
  copy.shares = entries_.size() - 1;
  entries_.push_back(std::move(copy));
  return *this;
}

std::string ZipBuilder::bytes() const {
  std::string out;
  std::string central;
  std::vector<std::uint32_t> offsets;
  for (const Entry& e : entries_) {
    auto offset = static_cast<std::uint32_t>(out.size());
    if (e.shares) {
      offset = offsets[*e.shares];
    } else {
      put32(out, 0x04034b50);
      put_entry_fields(out, e);
      out += e.name;
      out += e.data;
    }
    // Pushed for shared entries too, so that indexes match entries_.
    offsets.push_back(offset);

    put32(central, 0x02014b50);
    // High byte 3 names Unix as the host, which makes readers take the mode from the upper half of
    // the attributes: 0755 is stored as 0x01ED0000.
    put16(central, e.unix_mode ? (3u << 8) | 20 : 20);
    put_entry_fields(central, e);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.unix_mode ? *e.unix_mode << 16 : (e.name.ends_with('/') ? 0x10 : 0));
    put32(central, offset);
    central += e.name;
  }
  // Must be taken before the directory is appended.
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries_.size()));
  put16(out, static_cast<std::uint32_t>(entries_.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, 0);
  return out;
}

TarBuilder& TarBuilder::file(std::string name, std::string content, std::uint32_t mode) {
  entries_.push_back(Entry{'0', std::move(name), {}, std::move(content), mode, std::nullopt});
  return *this;
}

TarBuilder& TarBuilder::dir(std::string name, std::uint32_t mode) {
  entries_.push_back(Entry{'5', std::move(name), {}, {}, mode, std::nullopt});
  return *this;
}

TarBuilder& TarBuilder::symlink(std::string name, std::string target) {
  entries_.push_back(Entry{'2', std::move(name), std::move(target), {}, 0777, std::nullopt});
  return *this;
}

TarBuilder& TarBuilder::hardlink(std::string name, std::string target) {
  entries_.push_back(Entry{'1', std::move(name), std::move(target), {}, 0644, std::nullopt});
  return *this;
}

// The short name goes into the header and the pax path into a record before it, which pax readers
// prefer.
TarBuilder& TarBuilder::pax_file(std::string pax_path, std::string short_name, std::string content) {
  entries_.push_back(Entry{'0', std::move(short_name), {}, std::move(content), 0644, std::move(pax_path)});
  return *this;
}

// Only the data present is stored. With real size 1000, offset 512 and "abc", the header's size is
// 3 and the map "512,3".
TarBuilder& TarBuilder::sparse_file(std::string name, std::uint64_t real_size, std::uint64_t data_offset,
                                    std::string data) {
  Entry e{'0', std::move(name), {}, std::move(data), 0644, std::nullopt};
  e.sparse = Entry::Sparse{real_size, data_offset};
  entries_.push_back(std::move(e));
  return *this;
}

std::string TarBuilder::tar() const {
  std::string out;
  for (const Entry& e : entries_) {
    std::optional<std::string> pax = e.pax_path;
    // A name too long for the header field gets a path record, unless the caller gave one.
    if (!pax && e.name.size() > 100) pax = e.name;
    std::string records;
    if (pax) records += pax_record("path", *pax);
    if (e.sparse) {
      records += pax_record("GNU.sparse.size", fmt::format("{}", e.sparse->real_size));
      records += pax_record("GNU.sparse.numblocks", "1");
      records += pax_record("GNU.sparse.map", fmt::format("{},{}", e.sparse->data_offset, e.content.size()));
    }
    if (!records.empty()) {
      // An 'x' entry applies to the next header, so it must come directly before it.
      out += tar_header("PaxHeaders/entry", 'x', 0644, records.size(), "");
      out += pad_block(records);
    }
    out += tar_header(e.name, e.type, e.mode, e.content.size(), e.link);
    out += pad_block(e.content);
  }
  // Two zero blocks mark the end of a tar archive.
  out += std::string(1024, '\0');
  return out;
}

std::string TarBuilder::tar_gz() const { return gzip_bytes(tar()); }

std::string gzip_bytes(std::string_view bytes) { return zlib_deflate(bytes, 15 + 16); }

}  // namespace tessary::testing
