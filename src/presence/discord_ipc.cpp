/*
 * Speaks the Discord client's local protocol: packs JSON into frames, lists the places where the
 * client's endpoint may be, and runs one connection through handshake, activity updates and
 * goodbye. An exchange sends one frame, then await_reply pulls frames through receive_frame, which
 * decodes them from buffer_ and reads from the socket only when no whole frame is there. socket_
 * marks the connected state: sending and reading fail without it, and a close frame or a failed
 * handshake drops it. connect has to succeed before an activity can be set.
 */
#include "presence/discord_ipc.hpp"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "core/target_platform.hpp"
#include "model/json_members.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::presence {

namespace {

// How many frames that are not the awaited reply are read before giving up,
// so that a chatty peer cannot keep the worker forever.
constexpr int kMaxUnrelatedFrames = 64;

// Shifting writes the low byte first whatever the machine's own byte order: 300 becomes 2C 01 00
// 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Works from the last byte to the first, so 2C 01 00 00 gives 300 again. The caller must supply at
// least four bytes. The unsigned char cast keeps bytes of 0x80 and above from sign-extending into
// the higher bits.
std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

std::string text_of(const json::Value& value, std::string_view key) {
  const auto text = json::string_member(value, key);
  return std::string(text.value_or(""));
}

// The message of an error reply or a close frame.
std::string reply_error(const json::Value& value) {
  // When there is a data member, only its message is looked at. If no message is found, the whole
  // reply is given as compact JSON, so the error still says something.
  const json::Value* data = value.get("data");
  std::string message = data != nullptr ? text_of(*data, "message") : text_of(value, "message");
  return message.empty() ? json::to_compact(value) : message;
}

}  // namespace

std::string encode_ipc_frame(IpcOpcode opcode, std::string_view payload) {
  std::string out;
  out.reserve(8 + payload.size());
  put_u32(out, static_cast<std::uint32_t>(opcode));
  put_u32(out, static_cast<std::uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

Result<std::optional<DecodedFrame>> decode_ipc_frame(std::string_view bytes) {
  if (bytes.size() < 8) return std::optional<DecodedFrame>();
  const std::uint32_t opcode = get_u32(bytes.substr(0, 4));
  const std::uint32_t length = get_u32(bytes.substr(4, 4));
  // Checked before completeness, so an oversized announcement fails on the header alone instead of
  // having its payload buffered.
  if (length > kMaxIpcPayloadBytes) return fail(fmt::format("discord frame too large: {} bytes", length));
  // The size is at least 8 here, so the subtraction cannot wrap. With a length of 12, 19 bytes are
  // still incomplete, and 20 give a frame with consumed = 20.
  if (bytes.size() - 8 < length) return std::optional<DecodedFrame>();
  return std::optional<DecodedFrame>(DecodedFrame{IpcFrame{opcode, std::string(bytes.substr(8, length))}, 8 + length});
}

std::vector<std::filesystem::path> discord_socket_candidates(const EnvLookup& env) {
  if (core::current_platform().os == core::PlatformOs::Windows) {
    // The Discord client on Windows serves named pipes, not sockets in a folder.
    std::vector<std::filesystem::path> pipes;
    for (int i = 0; i < 10; ++i) pipes.push_back(fmt::format(R"(\\.\pipe\discord-ipc-{})", i));
    return pipes;
  }
  std::vector<std::filesystem::path> folders;
  auto add = [&folders](std::filesystem::path folder) {
    // A repeated folder keeps its first place, so a TMPDIR of /tmp does not list the same sockets
    // twice.
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
    folders.push_back(std::move(folder));
  };
  auto variable = [&env](std::string_view name) {
    auto value = env(name);
    return value && !value->empty() ? base::path_from_utf8(*value) : std::filesystem::path();
  };
  if (const std::filesystem::path runtime = variable("XDG_RUNTIME_DIR"); !runtime.empty()) {
    add(runtime);
    add(runtime / "app" / "com.discordapp.Discord");
    add(runtime / "snap.discord");
  }
  for (std::string_view name : {"TMPDIR", "TMP", "TEMP"}) add(variable(name));
  add("/tmp");
  std::vector<std::filesystem::path> candidates;
  for (const std::filesystem::path& folder : folders) {
    for (int i = 0; i < 10; ++i) candidates.push_back(folder / fmt::format("discord-ipc-{}", i));
  }
  return candidates;
}

Result<DiscordIpcClient> DiscordIpcClient::create(std::string client_id) {
  if (base::trim_unicode(client_id).empty()) return fail("discord client id is empty");
  return DiscordIpcClient(std::move(client_id));
}

Status DiscordIpcClient::connect(const std::vector<std::filesystem::path>& candidates) {
  std::vector<std::string> passed_over;
  for (const std::filesystem::path& path : candidates) {
    std::error_code ec;
    // A named pipe is not a file to look for first: connecting tells.
    const bool pipe = base::utf8_of(path).starts_with(R"(\\.\pipe\)");
    // exists follows links, so a dangling link would be skipped silently; the symlink test sends
    // it on to the connection attempt, whose failure is then reported.
    if (!pipe && !std::filesystem::is_symlink(path, ec) && !std::filesystem::exists(path, ec)) continue;
    auto socket = platform::connect_own_local_socket(path, kIpcReceiveLimit);
    if (!socket) {
      passed_over.push_back(fmt::format("{}: {}", base::utf8_of(path), socket.error().message()));
      continue;
    }
    socket_ = std::move(*socket);
    // Bytes left from an earlier connection would otherwise be decoded as the start of this one.
    buffer_.clear();
    // A failed handshake ends the search; later candidates are tried only when the connection
    // itself cannot be made.
    if (auto st = handshake(); !st) {
      socket_.reset();
      return st;
    }
    return {};
  }
  std::string text = "no Discord client socket of this user found";
  if (!passed_over.empty()) text += fmt::format(" (passed over: {})", fmt::join(passed_over, "; "));
  return fail(std::move(text));
}

Status DiscordIpcClient::send(IpcOpcode opcode, const json::Value& payload) {
  if (!socket_) return fail("not connected to Discord");
  return socket_->send_all(encode_ipc_frame(opcode, json::to_compact(payload)));
}

Result<IpcFrame> DiscordIpcClient::receive_frame(std::chrono::steady_clock::time_point deadline) {
  if (!socket_) return fail("not connected to Discord");
  std::array<char, 4096> chunk{};
  while (true) {
    // One read may bring several frames or part of one, so the buffer is tried before the socket.
    // Bytes of an unfinished frame stay in buffer_ when a read fails, and the next call continues
    // from them.
    if (auto decoded = TRY(decode_ipc_frame(buffer_))) {
      buffer_.erase(0, decoded->consumed);
      // A ping is answered here and still handed on, so that it counts among
      // the frames a wait reads: pings alone never keep a wait going.
      if (decoded->frame.opcode == static_cast<std::uint32_t>(IpcOpcode::Ping)) {
        TRY(socket_->send_all(encode_ipc_frame(IpcOpcode::Pong, decoded->frame.payload)));
      }
      return std::move(decoded->frame);
    }
    const std::size_t n = TRY(socket_->receive(chunk.data(), chunk.size(), deadline));
    if (n == 0) return fail("Discord closed the connection");
    buffer_.append(chunk.data(), n);
  }
}

Result<json::Value> DiscordIpcClient::await_reply(const std::function<bool(const json::Value&)>& is_reply,
                                                  std::string_view closed, std::string_view unanswered) {
  // One deadline for the whole reply: a peer that drips its bytes cannot
  // stretch the wait piece by piece.
  const auto deadline = std::chrono::steady_clock::now() + kIpcReceiveLimit;
  for (int i = 0; i < kMaxUnrelatedFrames; ++i) {
    const IpcFrame frame = TRY(receive_frame(deadline));
    if (frame.opcode == static_cast<std::uint32_t>(IpcOpcode::Ping)) continue;
    // Not checked at once, because a close frame that is not JSON still ends the connection, with
    // its raw payload as the reason. Other frames that do not parse are passed over and count
    // toward the limit.
    auto value = json::parse(frame.payload);
    if (frame.opcode == static_cast<std::uint32_t>(IpcOpcode::Close)) {
      socket_.reset();
      return fail(fmt::format("{}: {}", closed, value ? reply_error(*value) : frame.payload));
    }
    if (value && is_reply(*value)) return std::move(*value);
  }
  return fail(std::string(unanswered));
}

Status DiscordIpcClient::handshake() {
  TRY(send(IpcOpcode::Handshake, json::Object{{"client_id", client_id_}, {"v", 1}}));
  TRY(await_reply([](const json::Value& reply) { return text_of(reply, "evt") == "READY"; },
                  "Discord refused the handshake", "Discord sent no READY"));
  return {};
}

Status DiscordIpcClient::set_activity(const json::Value& activity) {
  json::Object args{{"pid", static_cast<std::int64_t>(platform::current_process_id())}};
  // For a null activity the member is left out altogether rather than sent as null.
  if (!activity.is_null()) args.insert_or_assign("activity", activity);
  // The counter rises with each call, giving tessary-1, tessary-2 and so on. A late answer to a
  // call that timed out carries an older nonce, so it is skipped and not taken for this call's
  // reply.
  const std::string nonce = fmt::format("tessary-{}", ++nonce_);
  TRY(send(IpcOpcode::Frame, json::Object{{"cmd", "SET_ACTIVITY"}, {"args", std::move(args)}, {"nonce", nonce}}));
  const json::Value reply =
      TRY(await_reply([&nonce](const json::Value& value) { return text_of(value, "nonce") == nonce; },
                      "Discord closed the connection", "Discord did not answer SET_ACTIVITY"));
  if (text_of(reply, "evt") == "ERROR") return fail(reply_error(reply));
  return {};
}

void DiscordIpcClient::close() {
  if (!socket_) return;
  (void)send(IpcOpcode::Close, json::Object{});
  // Dropped whether or not the farewell went out, so a second close does nothing.
  socket_.reset();
}

}  // namespace tessary::presence
