/*
 * Reads zip archives from the end backwards: the end record, or its Zip64 form, tells where the
 * central directory lies, and the directory becomes the list of entries. The difference between
 * where the directory lies and where it says it lies is kept as a shift and added to stored
 * offsets. Opening an entry uses its local header to find the data and picks a decoder by the
 * method. The entry reader then fetches compressed chunks, runs the decoder step by step, and
 * checks length and CRC-32 against the central directory. Readers refer to the source and the
 * entry without copying them.
 */
#include "launch/zip_archive.hpp"

#include <bzlib.h>
#include <fmt/format.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tessary::launch {

namespace {

// Signatures as u32 reads them, low byte first: 0x06054b50 stands in the file as the bytes 50 4b
// 05 06.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts; names, extra fields and comments follow them with lengths stored in
// the record.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557 bytes
// before the end of the archive.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kInputChunk = 64 * 1024;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodBzip2 = 12;
constexpr std::uint16_t kMethodLzma = 14;
constexpr std::uint16_t kMethodZstd = 93;
constexpr std::uint16_t kMethodXz = 95;

// The second flag has this meaning for LZMA entries alone; other methods use the same bit
// differently.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagLzmaEndMarker = 0x0002;

// File-type bits of a Unix mode, in octal: 0120777 masked gives 0120000, a link, while 0100644
// gives 0100000, a regular file.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

std::unexpected<Error> invalid(std::string_view why) {
  return std::unexpected(Error(fmt::format("invalid zip archive: {}", why)));
}

// Little-endian: the bytes 34 12 give 0x1234. The casts stop a negative char from spreading its
// sign into the high bits. The caller must have made sure that the bytes exist.
std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
// Widened before the shift, since a 16-bit value promotes to int and a set top bit would overflow
// it.
std::uint32_t u32(const char* p) { return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16); }
std::uint64_t u64(const char* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

// Reads exactly `length` bytes at `offset`.
Result<std::string> read_exact(const ZipSource& source, std::uint64_t offset, std::size_t length) {
  // Written as a subtraction because offset + length could wrap for values taken from the archive.
  // It also comes before the allocation, so a claimed length cannot ask for more memory than the
  // source has bytes.
  if (offset > source.size() || length > source.size() - offset) return invalid("a record lies past the end");
  std::string bytes(length, '\0');
  auto n = source.read_at(offset, bytes.data(), length);
  if (!n) return std::unexpected(std::move(n.error()));
  // The size was taken when the source was made; a file that has shrunk since shows up here as a
  // short read.
  if (*n != length) return invalid("the file ended early");
  return bytes;
}

class FileSource final : public ZipSource {
 public:
  FileSource(platform::ReadOnlyFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  Result<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t length) const override {
    return file_.read_at(offset, std::span<char>(buffer, length));
  }

 private:
  platform::ReadOnlyFile file_;
  std::uint64_t size_;
};

class MemorySource final : public ZipSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t length) const override {
    // Past the end nothing is read, and the subtraction below cannot wrap.
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t n = std::min<std::uint64_t>(length, bytes_.size() - offset);
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// Where the central directory lies, as the end records say.
struct Directory {
  // Values as stored; read_directory and ZipArchive::open check them before relying on them.
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  // Where the end record (or the Zip64 end record) itself lies.
  std::uint64_t end_position = 0;
};

// Works back from the ordinary end record at `end_position`: with that at 1000, the locator is
// read at 980 and the Zip64 end record at 924.
Result<Directory> read_zip64_end(const ZipSource& source, std::uint64_t end_position) {
  if (end_position < kZip64LocatorSize) return invalid("the Zip64 end locator is missing");
  const std::string locator = TRY(read_exact(source, end_position - kZip64LocatorSize, kZip64LocatorSize));
  if (u32(locator.data()) != kZip64LocatorSignature) return invalid("the Zip64 end locator is missing");
  // This is the total number of disks, so a single-file archive has 1; 0 is accepted too.
  if (u32(locator.data() + 16) > 1) return invalid("multi-disk archives are not supported");
  // Archives with data in front keep offsets that are too small; the Zip64
  // end record lies right before the locator in either case.
  if (end_position - kZip64LocatorSize < kZip64EndSize) return invalid("the Zip64 end record is missing");
  const std::uint64_t position = end_position - kZip64LocatorSize - kZip64EndSize;
  const std::string end = TRY(read_exact(source, position, kZip64EndSize));
  if (u32(end.data()) != kZip64EndSignature) return invalid("the Zip64 end record is missing");
  // Disk numbers count from 0, unlike the total in the locator.
  if (u32(end.data() + 16) != 0 || u32(end.data() + 20) != 0) return invalid("multi-disk archives are not supported");
  Directory dir;
  dir.entries = u64(end.data() + 32);
  dir.size = u64(end.data() + 40);
  dir.offset = u64(end.data() + 48);
  dir.end_position = position;
  return dir;
}

Result<Directory> read_end(const ZipSource& source) {
  const std::uint64_t size = source.size();
  if (size < kEndSize) return invalid("too short for an end record");
  const std::size_t tail_length = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
  const std::string tail = TRY(read_exact(source, size - tail_length, tail_length));
  // The last end record whose comment reaches exactly to the end of the file,
  // else the last one at all.
  std::optional<std::size_t> found;
  // The index is lowered before the body runs, so the scan covers tail_length - 22 down to 0
  // without an unsigned wrap. A tail of exactly 22 bytes tries position 0 alone.
  for (std::size_t i = tail_length - kEndSize + 1; i-- > 0;) {
    if (u32(tail.data() + i) != kEndSignature) continue;
    if (!found) found = i;
    // A comment may itself contain the signature bytes, so the stored comment length decides: a
    // record at 100 with a 10-byte comment matches when the tail is 132 bytes long.
    if (i + kEndSize + u16(tail.data() + i + 20) == tail_length) {
      found = i;
      break;
    }
  }
  if (!found) return invalid("no end of central directory record");
  const char* end = tail.data() + *found;
  const std::uint64_t end_position = size - tail_length + *found;
  Directory dir;
  dir.entries = u16(end + 10);
  dir.size = u32(end + 12);
  dir.offset = u32(end + 16);
  dir.end_position = end_position;
  // A full slot says that the real value stands in the Zip64 record. This comes before the disk
  // check because the 16-bit disk fields may be full as well; read_zip64_end checks the wide ones.
  if (dir.entries == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
    return read_zip64_end(source, end_position);
  }
  if (u16(end + 4) != 0 || u16(end + 6) != 0) return invalid("multi-disk archives are not supported");
  return dir;
}

// The Zip64 extra field's values for the fields whose 32-bit slot is full.
Status apply_zip64_extra(std::string_view extra, ZipEntry& entry, bool size_full, bool csize_full, bool offset_full) {
  while (extra.size() >= 4) {
    const std::uint16_t id = u16(extra.data());
    const std::uint16_t length = u16(extra.data() + 2);
    // The loop condition guarantees four bytes, so the subtraction cannot wrap.
    if (length > extra.size() - 4) return invalid("an extra field runs past its entry");
    std::string_view data = extra.substr(4, length);
    extra.remove_prefix(4 + std::size_t{length});
    if (id != 0x0001) continue;
    // The field holds values just for the full slots, unlabelled and in the order size, compressed
    // size, offset. If the offset alone is full, its eight bytes come first, so the order of the
    // calls below must stay.
    auto take = [&](std::uint64_t& out) -> Status {
      if (data.size() < 8) return invalid("the Zip64 extra field is too short");
      out = u64(data.data());
      data.remove_prefix(8);
      return {};
    };
    if (size_full) TRY(take(entry.size));
    if (csize_full) TRY(take(entry.compressed_size));
    if (offset_full) TRY(take(entry.local_header_offset));
    return {};
  }
  // A full slot without its Zip64 value is an error; taking 0xFFFFFFFF as the number would give a
  // wrong size or place.
  if (size_full || csize_full || offset_full) return invalid("the Zip64 extra field is missing");
  return {};
}

Result<std::vector<ZipEntry>> read_directory(std::string_view bytes, std::uint64_t count) {
  // Bounds the claimed count before memory is reserved for it: a directory of 460 bytes can hold
  // at most 10 entries.
  if (count > bytes.size() / kCentralSize) return invalid("more entries than the central directory can hold");
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t n = 0; n < count; ++n) {
    if (bytes.size() < kCentralSize || u32(bytes.data()) != kCentralSignature) {
      return invalid("a central directory entry is damaged");
    }
    const char* h = bytes.data();
    ZipEntry entry;
    // The high byte of the "version made by" field names the system whose attributes the entry
    // carries.
    const unsigned host = static_cast<unsigned char>(h[5]);
    entry.flags = u16(h + 8);
    entry.method = u16(h + 10);
    entry.crc32 = u32(h + 16);
    entry.compressed_size = u32(h + 20);
    entry.size = u32(h + 24);
    const std::size_t name_length = u16(h + 28);
    const std::size_t extra_length = u16(h + 30);
    const std::size_t comment_length = u16(h + 32);
    const std::uint32_t external = u32(h + 38);
    entry.local_header_offset = u32(h + 42);
    // Each length is at most 65535, so the sum stays below 200000 and cannot overflow.
    const std::size_t record = kCentralSize + name_length + extra_length + comment_length;
    if (record > bytes.size()) return invalid("a central directory entry runs past the directory");
    entry.name.assign(bytes.substr(kCentralSize, name_length));
    // The three comparisons are evaluated before the call, so they see the 32-bit slots and not
    // the values the call writes into the entry.
    TRY(apply_zip64_extra(bytes.substr(kCentralSize + name_length, extra_length), entry, entry.size == 0xFFFFFFFF,
                          entry.compressed_size == 0xFFFFFFFF, entry.local_header_offset == 0xFFFFFFFF));
    // Made on Unix (3) or macOS (19): the high half holds the file mode.
    if ((host == 3 || host == 19) && (external >> 16) != 0) entry.unix_mode = external >> 16;
    entries.push_back(std::move(entry));
    bytes.remove_prefix(record);
  }
  return entries;
}

// One decompression step: input consumed, output produced, stream ended.
struct Step {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool finished = false;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // The caller drops `consumed` bytes and offers the rest again, so a decoder may leave input
  // unused. Empty input means that the entry has no more compressed data. A step without progress
  // is no error here; EntryReader::read judges it.
  virtual Result<Step> step(std::string_view input, char* output, std::size_t room) = 0;
};

class StoredDecoder final : public Decoder {
 public:
  // Stored data has no end mark, so the size is counted down instead; an empty entry finishes on
  // its first step with no bytes.
  explicit StoredDecoder(std::uint64_t size) : left_(size) {}
  Result<Step> step(std::string_view input, char* output, std::size_t room) override {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({input.size(), room, left_}));
    if (n > 0) std::memcpy(output, input.data(), n);
    left_ -= n;
    return Step{n, n, left_ == 0};
  }

 private:
  std::uint64_t left_;
};

class DeflateDecoder final : public Decoder {
 public:
  DeflateDecoder() {
    stream_ = {};
    // Negative window bits select raw deflate, with no zlib header or trailer, which is the form
    // zip uses. A constructor has no result to return, so a failure is kept in ok_ and reported by
    // the first step.
    ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
  }
  ~DeflateDecoder() override {
    if (ok_) inflateEnd(&stream_);
  }
  Result<Step> step(std::string_view input, char* output, std::size_t room) override {
    if (!ok_) return fail("failed to start the deflate decoder");
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    // uInt can be narrower than size_t; what the cap cuts off is offered again on the next step.
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), std::numeric_limits<uInt>::max()));
    stream_.next_out = reinterpret_cast<Bytef*>(output);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, std::numeric_limits<uInt>::max()));
    const uInt in_before = stream_.avail_in;
    const uInt out_before = stream_.avail_out;
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    // Z_BUF_ERROR means that no progress was possible, not that the data is damaged, so it passes
    // on as an empty step.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      return fail(fmt::format("deflate data is damaged: {}", stream_.msg != nullptr ? stream_.msg : "error"));
    }
    return Step{in_before - stream_.avail_in, out_before - stream_.avail_out, rc == Z_STREAM_END};
  }

 private:
  z_stream stream_;
  bool ok_ = false;
};

class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() {
    stream_ = {};
    ok_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
  }
  ~Bzip2Decoder() override {
    if (ok_) BZ2_bzDecompressEnd(&stream_);
  }
  Result<Step> step(std::string_view input, char* output, std::size_t room) override {
    if (!ok_) return fail("failed to start the bzip2 decoder");
    stream_.next_in = const_cast<char*>(input.data());
    stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(input.size(), std::numeric_limits<unsigned>::max()));
    stream_.next_out = output;
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(room, std::numeric_limits<unsigned>::max()));
    const unsigned in_before = stream_.avail_in;
    const unsigned out_before = stream_.avail_out;
    const int rc = BZ2_bzDecompress(&stream_);
    // bzip2 answers BZ_OK even when it lacks input, so truncated data appears as a step without
    // progress and not as an error here.
    if (rc != BZ_OK && rc != BZ_STREAM_END) return fail("bzip2 data is damaged");
    return Step{in_before - stream_.avail_in, out_before - stream_.avail_out, rc == BZ_STREAM_END};
  }

 private:
  bz_stream stream_;
  bool ok_ = false;
};

// XZ streams, and zip's LZMA entries read as the older "LZMA alone" form.
class LzmaDecoder final : public Decoder {
 public:
  // A memory limit that no real entry comes near, so a damaged header cannot
  // make the decoder take gigabytes.
  static constexpr std::uint64_t kMemoryLimit = std::uint64_t{1} << 30;

  static std::unique_ptr<LzmaDecoder> xz() {
    // The constructor is private, which std::make_unique cannot reach.
    auto d = std::unique_ptr<LzmaDecoder>(new LzmaDecoder());
    d->ok_ = lzma_stream_decoder(&d->stream_, kMemoryLimit, 0) == LZMA_OK;
    return d;
  }
  // `header` is the "LZMA alone" header made of the entry's properties and size.
  static std::unique_ptr<LzmaDecoder> alone(std::string header) {
    auto d = std::unique_ptr<LzmaDecoder>(new LzmaDecoder());
    d->ok_ = lzma_alone_decoder(&d->stream_, kMemoryLimit) == LZMA_OK;
    // Kept until step feeds it, because the decoder expects these 13 bytes in front of the
    // compressed data.
    d->pending_header_ = std::move(header);
    return d;
  }
  // lzma_end accepts a stream that was just initialised, so no check of ok_ is needed.
  ~LzmaDecoder() override { lzma_end(&stream_); }

  Result<Step> step(std::string_view input, char* output, std::size_t room) override {
    if (!ok_) return fail("failed to start the LZMA decoder");
    // The made-up header goes in front of the first input.
    std::string combined;
    std::string_view in = input;
    // `combined` lives for this call alone; that is enough, since next_in is set again at each
    // step.
    if (!pending_header_.empty()) {
      combined = pending_header_;
      combined.append(input);
      in = combined;
    }
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    stream_.avail_in = in.size();
    stream_.next_out = reinterpret_cast<std::uint8_t*>(output);
    stream_.avail_out = room;
    // LZMA_FINISH tells the decoder that no input will follow. Once begun it must be repeated on
    // later calls, and it is, because the input then stays empty.
    const lzma_ret rc = lzma_code(&stream_, input.empty() && pending_header_.empty() ? LZMA_FINISH : LZMA_RUN);
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR) return fail("LZMA data is damaged");
    const std::size_t used = in.size() - stream_.avail_in;
    // The caller must hear about its own bytes alone. With a 13-byte header and 100 bytes of
    // input, 60 bytes used count as 13 of header and 47 consumed; with 5 used, 8 header bytes wait
    // for the next step and 0 are consumed.
    const std::size_t header_used = std::min(used, pending_header_.size());
    pending_header_.erase(0, header_used);
    return Step{used - header_used, room - stream_.avail_out, rc == LZMA_STREAM_END};
  }

 private:
  LzmaDecoder() = default;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ok_ = false;
  std::string pending_header_;
};

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : stream_(ZSTD_createDStream()) {
    if (stream_ != nullptr) {
      ZSTD_initDStream(stream_);
      // A window that no real entry needs is refused (at most 1 GiB).
      ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, 30);
    }
  }
  // Freeing a null stream does nothing, so a failed creation needs no check.
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
  Result<Step> step(std::string_view input, char* output, std::size_t room) override {
    if (stream_ == nullptr) return fail("failed to start the Zstandard decoder");
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output, room, 0};
    const std::size_t rc = ZSTD_decompressStream(stream_, &out, &in);
    if (ZSTD_isError(rc)) return fail(fmt::format("Zstandard data is damaged: {}", ZSTD_getErrorName(rc)));
    // Zero means that a frame is fully decoded and flushed; other values that are not errors
    // merely hint at how much input to give next. The entry's data thus ends with its first frame.
    return Step{in.pos, out.pos, rc == 0};
  }

 private:
  ZSTD_DStream* stream_;
};

class EntryReader final : public ZipEntryReader {
 public:
  // `data_start` and `compressed_left` describe what the decoder is to see, so for LZMA they
  // already leave out the entry's own header.
  EntryReader(const ZipSource& source, const ZipEntry& entry, std::uint64_t data_start,
              std::unique_ptr<Decoder> decoder, std::uint64_t compressed_left)
      : source_(source),
        entry_(entry),
        position_(data_start),
        compressed_left_(compressed_left),
        decoder_(std::move(decoder)),
        crc_(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0))) {}

  // Loops until a step yields bytes, so for a nonzero length 0 means the end. Bytes are handed out
  // before the checksum is known; the content is confirmed once a read returns 0.
  Result<std::size_t> read(char* buffer, std::size_t length) override {
    if (length == 0) return std::size_t{0};
    while (!finished_) {
      if (input_.empty() && compressed_left_ > 0) TRY(refill());
      // One byte more than the entry has left shows an entry longer than it says.
      const std::uint64_t left = entry_.size - produced_;
      // With 2 bytes left and a buffer of 4096, room is 3, so a third byte reveals the excess.
      // With none left, room is 1, which lets the decoder still reach its end mark. As left is
      // below length in that branch, left + 1 fits the buffer.
      const std::size_t room = left >= length ? length : static_cast<std::size_t>(left + 1);
      const Step s = TRY(decoder_->step(input_, buffer, room));
      input_.remove_prefix(s.consumed);
      produced_ += s.produced;
      // Failing here also keeps produced_ at or below the size, so the subtraction at the top of
      // the loop cannot wrap.
      if (produced_ > entry_.size) return fail(fmt::format("zip entry {} is longer than it says", entry_.name));
      crc_ = static_cast<std::uint32_t>(
          crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(s.produced)));
      if (s.finished) {
        finished_ = true;
        // Runs before the last bytes are returned, so a wrong length or checksum fails the read
        // that would have delivered them.
        TRY(check_end());
      } else if (s.produced == 0 && s.consumed == 0) {
        // No progress: the data ended, or the decoder is stuck on damaged input.
        if ((input_.empty() && compressed_left_ == 0) || ++idle_steps_ > 2) {
          // Without input left, the first idle step fails; with input left, two in a row are
          // tolerated and the third fails.
          return fail(fmt::format("zip entry {} ends early", entry_.name));
        }
      } else {
        idle_steps_ = 0;
      }
      if (s.produced > 0) return s.produced;
    }
    return std::size_t{0};
  }

 private:
  // Must be called with input_ empty, since resizing chunk_ may move the bytes that input_ views.
  // With 100000 bytes left, the first call takes 65536 and the second 34464.
  Status refill() {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kInputChunk, compressed_left_));
    chunk_.resize(n);
    auto got = source_.read_at(position_, chunk_.data(), n);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got != n) return fail(fmt::format("zip entry {} ends early", entry_.name));
    position_ += n;
    compressed_left_ -= n;
    input_ = std::string_view(chunk_.data(), n);
    return {};
  }

  Status check_end() {
    if (produced_ != entry_.size) return fail(fmt::format("zip entry {} is shorter than it says", entry_.name));
    if (crc_ != entry_.crc32) return fail(fmt::format("zip entry {} has a wrong checksum", entry_.name));
    return {};
  }

  const ZipSource& source_;
  const ZipEntry& entry_;
  std::uint64_t position_;
  std::uint64_t compressed_left_;
  std::unique_ptr<Decoder> decoder_;
  std::uint32_t crc_;
  std::uint64_t produced_ = 0;
  bool finished_ = false;
  int idle_steps_ = 0;
  std::string chunk_;
  std::string_view input_;
};

}  // namespace

bool ZipEntry::is_dir() const { return name.ends_with('/') || name.ends_with('\\'); }

bool ZipEntry::is_symlink() const { return unix_mode && (*unix_mode & kUnixTypeMask) == kUnixSymlink; }

Result<std::unique_ptr<ZipSource>> zip_source_from_file(platform::ReadOnlyFile file) {
  // The size has to be read before the file is moved into the source.
  const std::uint64_t size = TRY(file.size());
  return std::unique_ptr<ZipSource>(std::make_unique<FileSource>(std::move(file), size));
}

std::unique_ptr<ZipSource> zip_source_from_memory(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

ZipArchive::ZipArchive(std::unique_ptr<ZipSource> source, std::uint64_t shift, std::vector<ZipEntry> entries)
    : source_(std::move(source)), shift_(shift), entries_(std::move(entries)) {}
// Moving hands over the source and the vector's storage, so entries keep their addresses and open
// readers stay valid while the new archive lives.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
// The target gives up its former source and entries, so readers opened from it must be gone first.
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

Result<ZipArchive> ZipArchive::open(std::unique_ptr<ZipSource> source) {
  const Directory dir = TRY(read_end(*source));
  // The directory ends where the end record begins; stored offsets that lie
  // before that tell how much data stands in front of the archive.
  if (dir.size > dir.end_position || dir.offset > dir.end_position - dir.size) {
    return invalid("the central directory lies outside the file");
  }
  // With the end record at 1500, a directory of 300 bytes and a stored offset of 1000, the shift
  // is 200; without data in front it is 0. The check above keeps this from going below zero.
  const std::uint64_t shift = dir.end_position - dir.size - dir.offset;
  const std::string bytes = TRY(read_exact(*source, dir.offset + shift, static_cast<std::size_t>(dir.size)));
  std::vector<ZipEntry> entries = TRY(read_directory(bytes, dir.entries));
  return ZipArchive(std::move(source), shift, std::move(entries));
}

// The reader keeps a reference to `entry`, so the entry must outlive it; one taken from entries()
// does as long as the archive lives.
Result<std::unique_ptr<ZipEntryReader>> ZipArchive::open_entry(const ZipEntry& entry) const {
  if ((entry.flags & kFlagEncrypted) != 0) return fail(fmt::format("zip entry {} is encrypted", entry.name));
  // A Zip64 offset can be any 64-bit value, so the sum is checked for wrapping before it is made.
  if (entry.local_header_offset > std::numeric_limits<std::uint64_t>::max() - shift_) {
    return invalid("a local header lies outside the file");
  }
  const std::uint64_t header_at = entry.local_header_offset + shift_;
  const std::string header = TRY(read_exact(*source_, header_at, kLocalSize));
  if (u32(header.data()) != kLocalSignature)
    return invalid(fmt::format("the local header of {} is damaged", entry.name));
  // The local header's own lengths are used, because its extra field may differ from the central
  // one. A header at 200 with an 8-byte name and 20 extra bytes puts the data at 258.
  std::uint64_t data_start = header_at + kLocalSize + u16(header.data() + 26) + u16(header.data() + 28);
  // Taken from the central directory, since the local header may hold zeros when the sizes were
  // written after the data.
  std::uint64_t compressed = entry.compressed_size;
  if (data_start > source_->size() || compressed > source_->size() - data_start) {
    return invalid(fmt::format("the data of {} lies outside the file", entry.name));
  }
  std::unique_ptr<Decoder> decoder;
  switch (entry.method) {
    case kMethodStored:
      if (entry.compressed_size != entry.size) return invalid(fmt::format("the sizes of {} differ", entry.name));
      decoder = std::make_unique<StoredDecoder>(entry.size);
      break;
    case kMethodDeflate:
      decoder = std::make_unique<DeflateDecoder>();
      break;
    case kMethodBzip2:
      decoder = std::make_unique<Bzip2Decoder>();
      break;
    case kMethodZstd:
      decoder = std::make_unique<ZstdDecoder>();
      break;
    case kMethodXz:
      decoder = LzmaDecoder::xz();
      break;
    case kMethodLzma: {
      // Version (2 bytes), properties size (2 bytes, 5), then the properties;
      // the "LZMA alone" header is the properties and the size (all ones when
      // an end marker ends the data instead).
      if (compressed < 9) return invalid(fmt::format("the LZMA header of {} is missing", entry.name));
      const std::string props = TRY(read_exact(*source_, data_start, 9));
      if (u16(props.data() + 2) != 5) return invalid(fmt::format("the LZMA header of {} is damaged", entry.name));
      std::string alone = props.substr(4, 5);
      const std::uint64_t size =
          (entry.flags & kFlagLzmaEndMarker) != 0 ? std::numeric_limits<std::uint64_t>::max() : entry.size;
      // Low byte first: a size of 300 (0x12C) adds 2C 01 and six zero bytes, which makes 13 bytes
      // with the five properties.
      for (int i = 0; i < 8; ++i) alone += static_cast<char>((size >> (8 * i)) & 0xFF);
      decoder = LzmaDecoder::alone(std::move(alone));
      // The nine bytes read above are not compressed data, so both the start and the length move
      // past them.
      data_start += 9;
      compressed -= 9;
      break;
    }
    default:
      return fail(fmt::format("zip entry {} uses the unsupported compression method {}", entry.name, entry.method));
  }
  return std::unique_ptr<ZipEntryReader>(
      std::make_unique<EntryReader>(*source_, entry, data_start, std::move(decoder), compressed));
}

Result<ZipArchive> open_zip_file(const std::filesystem::path& path, std::string_view zip_failure) {
  auto file = platform::ReadOnlyFile::open(path);
  // A failure to open and a failure to get the size end up in the same result, so both are
  // reported as "failed to open".
  auto source = file ? zip_source_from_file(std::move(*file)) : std::unexpected(std::move(file.error()));
  if (!source) return fail(fmt::format("failed to open {}", path.string()), std::move(source.error()));
  auto zip = ZipArchive::open(std::move(*source));
  if (!zip) return fail(fmt::format("{} {}", zip_failure, path.string()), std::move(zip.error()));
  return zip;
}

}  // namespace tessary::launch
