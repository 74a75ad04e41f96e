/*
 * Listens on a Unix socket and answers framed JSON messages from one background thread, which
 * serves a connection to its end before it accepts the next. The test's threads change the reply
 * settings and read the recorded frames under `mutex_`; the serving thread copies the settings out
 * under the same lock before it sends. The polling waits also watch the `wake_` pipe, through
 * which the destructor ends the thread.
 */
#include "support/fake_discord.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "presence/discord_ipc.hpp"

namespace tessary::testing {

namespace {

// Collects pieces until `length` bytes are there, and gives false on an error, a closed connection
// or a stop. A length of 0 succeeds at once, which an empty frame body needs.
bool read_exact(int fd, char* out, std::size_t length, int wake) {
  while (length > 0) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return false;
    if (fds[1].revents != 0) return false;
    const ssize_t n = read(fd, out, length);
    if (n <= 0) return false;
    out += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the least significant byte first: the bytes 04 01 00 00 give 1 * 256 + 4 = 260. The cast
// keeps bytes from 0x80 up from being sign-extended over the higher ones.
std::uint32_t u32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

FakeDiscord::FakeDiscord(std::filesystem::path path) : path_(std::move(path)) {
  std::filesystem::create_directories(path_.parent_path());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is never copied over, so the path stays
  // null-terminated.
  std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 4) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("fake discord cannot listen at " + path_.string());
  }
  // Started last, because serve() uses the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

// The byte is never read from the pipe, so it ends the present wait and each later one on the way
// out of the thread. The descriptors are closed only after the join, since the thread polls them
// until then.
FakeDiscord::~FakeDiscord() {
  (void)!write(wake_[1], "x", 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void FakeDiscord::fail_commands_with(std::string message) {
  std::lock_guard lock(mutex_);
  command_error_ = std::move(message);
}

void FakeDiscord::refuse_handshake_with(std::string message) {
  std::lock_guard lock(mutex_);
  handshake_refusal_ = std::move(message);
}

void FakeDiscord::ping_before_ready(int count) {
  std::lock_guard lock(mutex_);
  pings_before_ready_ = count;
}

void FakeDiscord::drip_frames(std::chrono::milliseconds every) {
  std::lock_guard lock(mutex_);
  drip_every_ = every;
}

void FakeDiscord::send_frame(int fd, presence::IpcOpcode opcode, const json::Value& payload) {
  const std::string bytes = presence::encode_ipc_frame(opcode, json::to_compact(payload));
  std::chrono::milliseconds every{0};
  {
    // Held just for the copy, so that a slow send does not block the test's calls.
    std::lock_guard lock(mutex_);
    every = drip_every_;
  }
  // A client that has gone may not end the test with SIGPIPE.
  if (every.count() == 0) {
    (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return;
  }
  // The pause follows each byte, the last one included: a frame of 20 bytes at 50 ms takes about a
  // second.
  for (const char byte : bytes) {
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
    // The pause ends early when the fake stops.
    pollfd wake{wake_[0], POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(every.count())) != 0) return;
  }
}

std::vector<FakeDiscord::Frame> FakeDiscord::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

bool FakeDiscord::wait_for_frames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

int FakeDiscord::pongs() const {
  std::lock_guard lock(mutex_);
  return pongs_;
}

std::vector<json::Value> FakeDiscord::activities() const {
  std::vector<json::Value> out;
  // frames() returns a copy, so the scan runs without the lock while new frames may arrive.
  for (const Frame& frame : frames()) {
    const json::Value* cmd = frame.payload.get("cmd");
    if (frame.opcode != 1 || cmd == nullptr || !cmd->string_if() || *cmd->string_if() != "SET_ACTIVITY") {
      continue;
    }
    const json::Value* args = frame.payload.get("args");
    const json::Value* activity = args != nullptr ? args->get("activity") : nullptr;
    // A command without an activity is kept as null, so that clears hold their place in the order.
    out.push_back(activity != nullptr ? *activity : json::Value(nullptr));
  }
  return out;
}

void FakeDiscord::record(std::uint32_t opcode, json::Value payload) {
  std::lock_guard lock(mutex_);
  frames_.push_back(Frame{opcode, std::move(payload)});
  changed_.notify_all();
}

void FakeDiscord::serve() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The stop is looked at before the listener, so a waiting client is not accepted once the fake
    // is stopping.
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve_connection(fd);
    close(fd);
  }
}

void FakeDiscord::serve_connection(int fd) {
  while (true) {
    // A frame is four bytes of opcode, four bytes of body length, then the body.
    char head[8];
    if (!read_exact(fd, head, 8, wake_[0])) return;
    const std::uint32_t opcode = u32(head);
    std::string body(u32(head + 4), '\0');
    if (!read_exact(fd, body.data(), body.size(), wake_[0])) return;
    auto payload = json::parse(body);
    // A body that is not JSON is recorded as a plain string rather than lost.
    json::Value value = payload ? std::move(*payload) : json::Value(body);
    // Pongs do not notify `changed_`, so wait_for_frames neither counts them nor wakes for them.
    if (opcode == 4) {
      std::lock_guard lock(mutex_);
      ++pongs_;
      continue;
    }
    record(opcode, value);
    std::string refusal, error;
    int pings = 0;
    {
      // send_frame locks `mutex_` itself, so the settings are copied and the lock released before
      // sending; holding it would deadlock.
      std::lock_guard lock(mutex_);
      refusal = handshake_refusal_;
      error = command_error_;
      pings = pings_before_ready_;
    }
    if (opcode == 0) {
      if (!refusal.empty()) {
        send_frame(fd, presence::IpcOpcode::Close, json::Object{{"code", 4000}, {"message", refusal}});
        return;
      }
      for (int i = 0; i < pings; ++i) send_frame(fd, presence::IpcOpcode::Ping, json::Object{{"n", i}});
      send_frame(fd, presence::IpcOpcode::Frame,
                 json::Object{{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", json::Object{{"v", 1}}}});
    } else if (opcode == 1) {
      // The nonce goes back unchanged, so that the client can match the reply to its command; a
      // missing one becomes null.
      const json::Value* nonce = value.get("nonce");
      json::Object reply{{"cmd", "SET_ACTIVITY"}, {"nonce", nonce != nullptr ? *nonce : json::Value(nullptr)}};
      if (!error.empty()) {
        reply.insert_or_assign("evt", "ERROR");
        reply.insert_or_assign("data", json::Object{{"code", 4000}, {"message", error}});
      } else {
        reply.insert_or_assign("evt", nullptr);
        reply.insert_or_assign("data", json::Object{});
      }
      // A ping first, which the client must answer and pass over.
      send_frame(fd, presence::IpcOpcode::Ping, json::Object{});
      send_frame(fd, presence::IpcOpcode::Frame, reply);
    } else if (opcode == 2) {
      return;
    }
  }
}

}  // namespace tessary::testing
