#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/json_value.hpp"
#include "presence/discord_ipc.hpp"

namespace tessary::testing {

// A stand-in for the Discord desktop client: it listens on a Unix socket at
// `path`, takes one connection at a time, answers the handshake with READY
// (or refuses it with a close frame) and every command frame with a ping and
// then a reply carrying its nonce (an "ERROR" reply when told to), and records every frame
// it receives. Stops and removes the socket when the object goes.
class FakeDiscord {
 public:
  struct Frame {
    std::uint32_t opcode = 0;
    json::Value payload;
  };

  explicit FakeDiscord(std::filesystem::path path);
  ~FakeDiscord();
  FakeDiscord(const FakeDiscord&) = delete;
  FakeDiscord& operator=(const FakeDiscord&) = delete;

  // Commands are answered with {"evt":"ERROR","data":{"message":...}} from now on.
  void fail_commands_with(std::string message);
  // Refuses the next handshakes with a close frame holding the message.
  void refuse_handshake_with(std::string message);
  // Sends this many pings before each READY from now on.
  void ping_before_ready(int count);
  // Sends every frame one byte at a time, `every` apart, from now on (a peer
  // that keeps a reply coming without ever finishing it in time).
  void drip_frames(std::chrono::milliseconds every);

  // Every frame but the pongs, which are only counted.
  std::vector<Frame> frames() const;
  int pongs() const;
  // Waits until at least `count` frames have arrived; false on time-out.
  bool wait_for_frames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The "activity" of each SET_ACTIVITY frame so far (null for a clear).
  std::vector<json::Value> activities() const;

 private:
  void serve();
  void serve_connection(int fd);
  void record(std::uint32_t opcode, json::Value payload);
  void send_frame(int fd, presence::IpcOpcode opcode, const json::Value& payload);

  std::filesystem::path path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Frame> frames_;
  std::string command_error_;
  std::string handshake_refusal_;
  int pings_before_ready_ = 0;
  std::chrono::milliseconds drip_every_{0};
  int pongs_ = 0;
};

}  // namespace tessary::testing
