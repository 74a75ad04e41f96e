/*
 * Runs the local socket client against a named pipe that a thread of the same process serves. A
 * DiscordPeer takes a pipe name and starts its thread; the test connects to that name and sends a
 * handshake frame, which the thread stores and answers. Then the peer either hangs up, which the
 * client sees as the end of the stream, or stays quiet, which the client sees as a timeout.
 * handshake() waits for the thread to end, so the client has to read the answer first.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/local_socket.hpp"

namespace platform = tessary::platform;
using namespace std::chrono_literals;

namespace {

// The Discord client's frames: a u32 little-endian opcode, a u32
// little-endian length and that many bytes of JSON.
std::string frame(std::uint32_t opcode, std::string_view json) {
  std::string out;
  for (const std::uint32_t word : {opcode, static_cast<std::uint32_t>(json.size())}) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((word >> (8 * i)) & 0xff);
  }
  return out + std::string(json);
}

std::uint32_t word_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Starts at the highest byte, so 2c 01 00 00 gives 0, 0, 1 and then 0x12c, which is 300. Without
  // the unsigned cast a byte above 0x7f would turn negative and fill the upper bits with ones.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A Discord peer in this process: the first free pipe of discord-ipc-0 to -9,
// which answers the handshake with a READY frame and then does what the test says.
class DiscordPeer {
 public:
  enum class Then { Close, Silence };

  explicit DiscordPeer(Then then) : then_(then) {
    for (int i = 0; i < 10 && pipe_ == INVALID_HANDLE_VALUE; ++i) {
      name_ = R"(\\.\pipe\discord-ipc-)" + std::to_string(i);
      const std::wstring wide(name_.begin(), name_.end());
      pipe_ = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
                               65536, 0, nullptr);
    }
    server_ = std::thread([this] { serve(); });
  }
  ~DiscordPeer() {
    // Set before the join, or a silent peer would hold it up until its ten seconds are over. The
    // handles are closed after the join because the thread uses them.
    SetEvent(done_);
    server_.join();
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    CloseHandle(done_);
  }

  bool listening() const { return pipe_ != INVALID_HANDLE_VALUE; }
  const std::string& name() const { return name_; }
  // The handshake the peer received (its opcode and JSON).
  std::optional<std::pair<std::uint32_t, std::string>> handshake() {
    // The join makes received_ complete and readable without a lock. The empty thread put in place
    // of the finished one gives the destructor something to join, since joining the same thread
    // twice throws.
    server_.join();
    server_ = std::thread([] {});
    return received_;
  }

 private:
  void serve() {
    if (!listening()) return;
    // A client may connect between the creation of the pipe and this call. The call then fails
    // with ERROR_PIPE_CONNECTED, which counts as connected.
    if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    std::string bytes;
    char buffer[4096];
    // A byte pipe may deliver a frame in pieces. The size is tested first, so the length at offset
    // 4 is read once all 8 header bytes are there.
    while (bytes.size() < 8 || bytes.size() < 8 + word_at(bytes, 4)) {
      DWORD n = 0;
      if (!ReadFile(pipe_, buffer, sizeof buffer, &n, nullptr) || n == 0) return;
      bytes.append(buffer, n);
    }
    received_.emplace(word_at(bytes, 0), bytes.substr(8, word_at(bytes, 4)));
    const std::string ready = frame(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
    DWORD written = 0;
    WriteFile(pipe_, ready.data(), static_cast<DWORD>(ready.size()), &written, nullptr);
    if (then_ == Then::Silence) WaitForSingleObject(done_, 10000);
    // Waits until the client has read the answer, because disconnecting throws away what is still
    // unread in the pipe.
    FlushFileBuffers(pipe_);
    DisconnectNamedPipe(pipe_);
  }

  Then then_;
  std::string name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::optional<std::pair<std::uint32_t, std::string>> received_;
  std::thread server_;
};

// Reads until `want` bytes or the end.
std::string receive_bytes(platform::LocalSocket& socket, std::size_t want) {
  std::string out;
  char buffer[256];
  while (out.size() < want) {
    auto n = socket.receive(buffer, sizeof buffer, std::chrono::steady_clock::now() + 5s);
    if (!n || *n == 0) break;
    out.append(buffer, *n);
  }
  return out;
}

TEST(DiscordPipes, AHandshakeAndItsAnswerGoOverTheUsersOwnPipe) {
  DiscordPeer peer(DiscordPeer::Then::Close);
  ASSERT_TRUE(peer.listening());
  auto socket = platform::connect_own_local_socket(peer.name(), 2000ms);
  ASSERT_TRUE(socket.has_value()) << socket.error().chain();
  const std::string hello = R"({"v":1,"client_id":"123456789"})";
  ASSERT_TRUE((*socket)->send_all(frame(0, hello)).has_value());
  const std::string ready = receive_bytes(**socket, 8);
  ASSERT_GE(ready.size(), 8u);
  EXPECT_EQ(word_at(ready, 0), 1u);
  // The first call may have taken more than the header. The answer has 47 bytes of JSON: if all 55
  // bytes came at once, 47 - (55 - 8) leaves 0 to read and the call returns at once; if just the 8
  // header bytes came, it leaves 47.
  const std::string rest = receive_bytes(**socket, word_at(ready, 4) - (ready.size() - 8));
  EXPECT_EQ(ready.substr(8) + rest, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
  EXPECT_EQ(peer.handshake(), (std::pair<std::uint32_t, std::string>{0, hello}));
  // The peer hung up: the end of the stream.
  char byte;
  auto end = (*socket)->receive(&byte, 1, std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(end.has_value()) << end.error().chain();
  EXPECT_EQ(*end, 0u);
}

TEST(DiscordPipes, ASilentPeerTimesOutAtTheDeadline) {
  DiscordPeer peer(DiscordPeer::Then::Silence);
  ASSERT_TRUE(peer.listening());
  auto socket = platform::connect_own_local_socket(peer.name(), 2000ms);
  ASSERT_TRUE(socket.has_value()) << socket.error().chain();
  ASSERT_TRUE((*socket)->send_all(frame(0, "{}")).has_value());
  const std::string ready = receive_bytes(**socket, 8);
  ASSERT_GE(ready.size(), 8u);
  (void)receive_bytes(**socket, word_at(ready, 4) - (ready.size() - 8));
  char byte;
  const auto before = std::chrono::steady_clock::now();
  auto silent = (*socket)->receive(&byte, 1, before + 300ms);
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error().message(), "timed out waiting for the peer");
  // The lower bound lies 50 ms under the deadline, so a wait that ends slightly early by the clock
  // still passes.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(DiscordPipes, OnlyPipeNamesAndPipesThatExist) {
  for (const char* name : {"C:\\Windows\\Temp\\discord-ipc-0", "/tmp/discord-ipc-0", R"(\\.\pipe\)", ""}) {
    auto refused = platform::connect_own_local_socket(name, 500ms);
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_EQ(refused.error().message(), std::string("not a usable pipe name: ") + name);
  }
  auto missing = platform::connect_own_local_socket(R"(\\.\pipe\tessary-no-such-pipe)", 500ms);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
