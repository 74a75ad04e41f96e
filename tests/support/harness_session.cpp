/*
 * Talks to a child process in lines of JSON: a call goes out as one numbered line, and the child's
 * output is taken in only while a caller waits. The waiting methods loop over read_one, which
 * files each line as an event or an answer, so waiting for one call also collects whatever else
 * arrives. The stored answers and events are kept, so a later wait can be met by a line that was
 * read earlier.
 */
#include "support/harness_session.hpp"

#include <stdexcept>

#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

HarnessSession::HarnessSession(const std::filesystem::path& home, const std::map<std::string, std::string>& env,
                               const std::vector<std::string>& args, std::string_view program)
    : stderr_file_(home / "harness-stderr.txt") {
  std::map<std::string, std::string> full = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local" / "share").string()},
  };
  // Assigned after the defaults, so an entry of `env` for HOME or an XDG folder wins over the one
  // set above.
  for (const auto& [k, v] : env) full[k] = v;
  child_ = std::make_unique<PipedChild>(build_dir() / program, args, full, stderr_file_, home);
}

int HarnessSession::send(std::string_view cmd, std::string_view args_json) {
  const int id = next_id_++;
  // Only `cmd` is escaped; `args_json` is pasted in as it stands, so it must be a complete JSON
  // value without a line break. A first call of "ping" without arguments gives
  // {"id":1,"cmd":"ping","args":{}}.
  std::string line = "{\"id\":" + std::to_string(id) + ",\"cmd\":";
  json::write_escaped_string(line, cmd);
  line += ",\"args\":";
  line += args_json;
  line += "}";
  send_line(line);
  return id;
}

void HarnessSession::send_line(std::string_view line) {
  std::string bytes(line);
  bytes.push_back('\n');
  child_->write_input(bytes);
}

bool HarnessSession::read_one(std::chrono::milliseconds timeout) {
  auto line = child_->read_line(timeout);
  if (!line) return false;
  auto value = json::parse(*line);
  if (!value || !value->is_object())
    throw std::runtime_error("harness wrote a line that is not a JSON object: " + *line);
  if (value->get("event") != nullptr) {
    events_.push_back(std::move(*value));
    return true;
  }
  const json::Value* id = value->get("id");
  // An answer without an integer id is filed under -1, which send never hands out because its ids
  // count up from 1.
  const std::int64_t key = id != nullptr && id->as_i64() ? *id->as_i64() : -1;
  // Copied before the move below empties the value. This list keeps each answer, while the map
  // holds just the latest for an id.
  answer_order_.push_back(*value);
  answers_[key] = std::move(*value);
  return true;
}

json::Value HarnessSession::answer(int id, std::chrono::milliseconds timeout) {
  // The deadline is set once, so unrelated lines that keep arriving can't stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!answers_.contains(id)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_one(left)) {
      throw std::runtime_error("no answer from the harness for call " + std::to_string(id) + "; stderr:\n" +
                               stderr_text());
    }
  }
  return answers_.at(id);
}

int HarnessSession::pid() const { return child_->pid(); }

json::Value HarnessSession::call(std::string_view cmd, std::string_view args_json) {
  return answer(send(cmd, args_json));
}

std::vector<json::Value> HarnessSession::events(std::string_view name) const {
  std::vector<json::Value> out;
  for (const json::Value& e : events_) {
    if (name.empty() || *e.get("event")->string_if() == name) out.push_back(e);
  }
  return out;
}

bool HarnessSession::wait_for_log_line(std::string_view part, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // `seen` outlives each pass, so an event is checked once: with three stored, 0 to 2 are checked,
  // and after the next read only 3. Starting at 0 lets a log line that came before this call match
  // too.
  for (std::size_t seen = 0;;) {
    for (; seen < events_.size(); ++seen) {
      const json::Value& e = events_[seen];
      const json::Value* payload = e.get("payload");
      const std::optional<std::string_view> line = payload != nullptr ? payload->string_if() : std::nullopt;
      if (*e.get("event")->string_if() == "launcher://log" && line && line->find(part) != std::string_view::npos) {
        return true;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !read_one(left)) return false;
  }
}

int HarnessSession::finish(std::chrono::milliseconds timeout) {
  child_->close_input();
  return wait_for_exit(timeout);
}

int HarnessSession::wait_for_exit(std::chrono::milliseconds timeout) {
  // The output is drained before the wait, since a child blocked on a full pipe could not exit.
  // Both steps share one deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  while (!child_->output_ended() && left().count() > 0) read_one(left());
  auto exit = child_->wait(left());
  if (!exit) throw std::runtime_error("the harness did not exit; stderr:\n" + stderr_text());
  // An end other than a normal exit is reported as shells do, 128 plus the code: 9 gives 137.
  return exit->exited ? exit->code : 128 + exit->code;
}

std::string HarnessSession::stderr_text() const { return read_file(stderr_file_); }

std::string value_text(const json::Value& answer) {
  const json::Value* ok = answer.get("ok");
  // A rejected answer yields a text instead of an exception, so a failed comparison shows the
  // error.
  if (ok == nullptr || !*ok->bool_if()) return "<rejected: " + error_text(answer) + ">";
  return json::to_compact(*answer.get("value"));
}

std::string error_text(const json::Value& answer) {
  const json::Value* error = answer.get("error");
  return error != nullptr && error->is_string() ? std::string(*error->string_if()) : "<no error>";
}

}  // namespace tessary::testing
