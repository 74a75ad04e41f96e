#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/json_value.hpp"
#include "platform/local_socket.hpp"

// The Discord desktop client's local IPC, as the presence speaks it: a Unix
// socket discord-ipc-0 … discord-ipc-9, and frames of a u32 little-endian
// opcode, a u32 little-endian length and that many bytes of JSON.
namespace tessary::presence {

enum class IpcOpcode : std::uint32_t { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

struct IpcFrame {
  std::uint32_t opcode = 0;
  std::string payload;
  bool operator==(const IpcFrame&) const = default;
};

// The largest frame payload read; a longer one fails the exchange.
inline constexpr std::size_t kMaxIpcPayloadBytes = std::size_t{1} << 20;
// How long the client waits for a reply, all of its frame and any frames
// before it included.
inline constexpr std::chrono::seconds kIpcReceiveLimit{5};

std::string encode_ipc_frame(IpcOpcode opcode, std::string_view payload);

// The frame at the start of `bytes` and how many bytes it took; none while
// the bytes hold no whole frame yet. Fails when the announced length is over
// kMaxIpcPayloadBytes.
struct DecodedFrame {
  IpcFrame frame;
  std::size_t consumed = 0;
};
Result<std::optional<DecodedFrame>> decode_ipc_frame(std::string_view bytes);

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// Where the client's socket may lie, in the order tried: discord-ipc-0 … 9 in
// $XDG_RUNTIME_DIR, its app/com.discordapp.Discord and snap.discord
// sub-folders, then $TMPDIR, $TMP, $TEMP and /tmp (unset or empty variables
// skipped, each folder once). On Windows the client's named pipes
// \\.\pipe\discord-ipc-0 … 9 instead.
std::vector<std::filesystem::path> discord_socket_candidates(const EnvLookup& env);

// A connection to the Discord client for one application id.
class DiscordIpcClient {
 public:
  // Fails with "discord client id is empty" for a blank id.
  static Result<DiscordIpcClient> create(std::string client_id);

  // Connects to the first candidate socket that is a socket of this user with
  // a peer of this user, and shakes hands (until READY). Sockets of other
  // users are never used. "no Discord client socket of this user found" (with
  // what was passed over) when none connects.
  Status connect(const std::vector<std::filesystem::path>& candidates);
  // SET_ACTIVITY for this process; a null activity clears it. A reply whose
  // "evt" is "ERROR" fails with its message.
  Status set_activity(const json::Value& activity);
  Status clear_activity() { return set_activity(json::Value(nullptr)); }
  // Says goodbye and closes; nothing when not connected.
  void close();

 private:
  explicit DiscordIpcClient(std::string client_id) : client_id_(std::move(client_id)) {}
  Status send(IpcOpcode opcode, const json::Value& payload);
  // The next frame, whole before the deadline; a ping is answered before it
  // is handed on.
  Result<IpcFrame> receive_frame(std::chrono::steady_clock::time_point deadline);
  Status handshake();
  // Reads frames until `is_reply` takes one (pings answered, at most 64
  // frames, all within kIpcReceiveLimit): its payload. A close frame ends the connection ("{closed}:
  // {reason}"); no reply gives `unanswered`.
  Result<json::Value> await_reply(const std::function<bool(const json::Value&)>& is_reply, std::string_view closed,
                                  std::string_view unanswered);

  std::string client_id_;
  std::unique_ptr<platform::LocalSocket> socket_;
  std::string buffer_;
  std::uint64_t nonce_ = 0;
};

}  // namespace tessary::presence
