// What the launcher reads from other processes: the Discord client's IPC
// frames and the game's output lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launch/line_splitter.hpp"
#include "model/json_text_reader.hpp"
#include "presence/discord_ipc.hpp"

namespace {

using namespace tessary;

// Aborts instead of using assert, so that a broken property still stops the run in a build that
// defines NDEBUG.
void check(bool condition) {
  if (!condition) std::abort();
}

void check_frames(std::string_view bytes) {
  // Frames one after another, as the client reads them from its buffer.
  while (true) {
    auto decoded = presence::decode_ipc_frame(bytes);
    // An error and a success that holds no frame both end the loop. It ends on other input too,
    // because each round removes at least the 8 header bytes.
    if (!decoded || !*decoded) return;
    const presence::DecodedFrame& frame = **decoded;
    // The payload follows an 8-byte header, so a 5-byte payload must consume 13 bytes. The slice
    // and the prefix removal below rely on this count.
    check(frame.consumed == 8 + frame.frame.payload.size());
    check(frame.consumed <= bytes.size());
    check(presence::encode_ipc_frame(static_cast<presence::IpcOpcode>(frame.frame.opcode), frame.frame.payload) ==
          bytes.substr(0, frame.consumed));
    (void)json::parse(frame.frame.payload);
    bytes.remove_prefix(frame.consumed);
  }
}

std::vector<std::string> split(std::string_view bytes, std::size_t cap, std::size_t chunk) {
  launch::LineSplitter splitter(cap);
  std::vector<std::string> lines;
  auto sink = [&lines, cap](std::string_view line) {
    check(line.size() <= cap);
    check(line.find('\n') == std::string_view::npos);
    lines.emplace_back(line);
  };
  while (!bytes.empty()) {
    const std::size_t n = std::min(chunk, bytes.size());
    splitter.feed(bytes.substr(0, n), sink);
    bytes.remove_prefix(n);
  }
  splitter.finish(sink);
  return lines;
}

void check_lines(std::string_view bytes) {
  if (bytes.empty()) return;
  // The first byte picks both sizes and is then dropped. Byte 69 gives cap 4 + 5 = 9 and chunk 1 +
  // 2 = 3; the ranges are 4 to 35 and 1 to 8.
  const std::size_t cap = 4 + static_cast<unsigned char>(bytes[0]) % 32;
  const std::size_t chunk = 1 + static_cast<unsigned char>(bytes[0]) / 32;
  bytes.remove_prefix(1);
  // However the stream arrives, the same lines come out.
  const std::vector<std::string> whole = split(bytes, cap, bytes.size() + 1);
  check(split(bytes, cap, chunk) == whole);
  std::size_t total = 0;
  for (const std::string& line : whole) total += line.size();
  // Splitting may drop bytes, such as the newlines, but must not add any.
  check(total <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_frames(bytes);
  check_lines(bytes);
  return 0;
}
