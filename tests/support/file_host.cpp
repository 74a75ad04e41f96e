/*
 * Serves byte strings by path, spoiled as each path's faults ask, and lets a test hold replies at
 * gates. The handler that `put` registers calls `reply_for`, which reads the path's entry afresh
 * for each request, so changed bytes or faults apply from the next request on. A request's number
 * within its entry decides both the fail-first replies and its gate. Replies wait under the gates'
 * own mutex, not the host's, so other paths stay served meanwhile.
 */
#include "support/file_host.hpp"

namespace tessary::testing {

void ReplyGates::open(std::size_t request) {
  {
    std::lock_guard lock(mutex_);
    // The number stays in the set, so a gate may be opened before its request arrives.
    opened_.insert(request);
  }
  changed_.notify_all();
}

void ReplyGates::open_all() {
  {
    std::lock_guard lock(mutex_);
    all_open_ = true;
  }
  changed_.notify_all();
}

bool ReplyGates::hold(std::size_t request) {
  std::unique_lock lock(mutex_);
  // The count never goes down: `wait_held` counts replies that have reached a gate, including
  // those let go since.
  ++held_;
  changed_.notify_all();
  // The result is ignored on purpose: opened or timed out, the reply goes on, whereas returning
  // false would drop the connection.
  changed_.wait_for(lock, std::chrono::minutes(1), [&] { return all_open_ || opened_.contains(request); });
  return true;
}

bool ReplyGates::wait_held(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

std::string FileHost::put(const std::string& path, std::string bytes, FileFaults faults) {
  bool routed = false;
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = entries_.insert_or_assign(path, Entry{std::move(bytes), std::move(faults), 0});
    routed = !inserted;
  }
  // Only a path without an entry gets a handler, so `put` must come before `set_faults` or `hold`
  // for that path. A later `put` just swaps the entry that the handler reads.
  if (!routed) server_.on("GET", path, [this, path](const RecordedRequest&) { return reply_for(path); });
  return url(path);
}

void FileHost::set_faults(const std::string& path, FileFaults faults) {
  std::lock_guard lock(mutex_);
  auto& entry = entries_[path];
  entry.faults = std::move(faults);
  entry.served = 0;
  // Replies already held keep the old gates through their own shared pointer; only new requests go
  // ungated.
  entry.gates.reset();
}

std::shared_ptr<ReplyGates> FileHost::hold(const std::string& path, std::size_t after_bytes) {
  auto gates = std::make_shared<ReplyGates>();
  std::lock_guard lock(mutex_);
  auto& entry = entries_[path];
  entry.faults = FileFaults{.stall_after = after_bytes};
  entry.served = 0;
  entry.gates = gates;
  return gates;
}

std::size_t FileHost::requests_for(const std::string& path) const {
  std::size_t count = 0;
  for (const RecordedRequest& request : server_.requests()) {
    if (request.path == path) ++count;
  }
  return count;
}

ScriptedReply FileHost::reply_for(const std::string& path) {
  Entry entry;
  std::size_t served = 0;
  {
    std::lock_guard lock(mutex_);
    Entry& stored = entries_[path];
    // Numbers start at 0 and start over whenever the entry is reset. With `fail_first` 2, requests
    // 0 and 1 fail and request 2 gets the file.
    served = stored.served++;
    entry = stored;
  }
  const FileFaults& f = entry.faults;
  ScriptedReply reply;
  if (f.status) {
    reply = ScriptedReply::text("fault", *f.status);
  } else if (served < static_cast<std::size_t>(f.fail_first)) {
    reply = ScriptedReply::text("not yet", f.fail_status);
  } else if (f.redirect_to_file) {
    reply = ScriptedReply::redirect("file:///etc/passwd");
  } else {
    std::string bytes = std::move(entry.bytes);
    // An offset past the end leaves the bytes as they are; within range, 0x41 becomes 0xBE.
    if (f.flip_byte && *f.flip_byte < bytes.size()) bytes[*f.flip_byte] = static_cast<char>(~bytes[*f.flip_byte]);
    reply = ScriptedReply::bytes(std::move(bytes));
    if (f.stall_after) reply = std::move(reply).with_stall(*f.stall_after, f.stall_for);
    if (f.stall_after && entry.gates) {
      reply.stall_until = [gates = entry.gates, served] { return gates->hold(served); };
    }
    if (f.truncate_after) reply = std::move(reply).with_cut(*f.truncate_after);
    if (f.claimed_length) reply = std::move(reply).with_claimed_length(*f.claimed_length);
    if (f.endless) reply.repeat_up_to = std::uint64_t{1} << 30;
  }
  // Applies to the error and redirect replies as well as to the file.
  if (f.delay.count() > 0) reply = std::move(reply).with_delay(f.delay);
  return reply;
}

}  // namespace tessary::testing
