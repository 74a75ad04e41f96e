#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_value.hpp"
#include "support/child_process.hpp"

namespace tessary::testing {

// The real build/tessary-harness in a child process: HOME (and the XDG
// folders) in `home`, the working folder there too, the environment changed
// by `env`. Calls are numbered; answers and events are collected as they come.
class HarnessSession {
 public:
  // `program` is a binary of the build folder, run with `args`.
  explicit HarnessSession(const std::filesystem::path& home, const std::map<std::string, std::string>& env = {},
                          const std::vector<std::string>& args = {}, std::string_view program = "tessary-harness");

  // Sends one call and returns its id.
  int send(std::string_view cmd, std::string_view args_json = "{}");
  // Sends a raw input line.
  void send_line(std::string_view line);
  // The answer line of a call: {"id","ok","value"} or {"id","ok","error"}.
  json::Value answer(int id, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  json::Value call(std::string_view cmd, std::string_view args_json = "{}");
  // The answers in the order they arrived, and the events so far.
  const std::vector<json::Value>& answers_in_order() const { return answer_order_; }
  std::vector<json::Value> events(std::string_view name = {}) const;
  // Reads the output until a log line holding `part` came; false on time-out.
  bool wait_for_log_line(std::string_view part, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Ends the input, reads the rest of the output and waits for the exit code.
  int finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads the output until the harness exits of its own accord, its input
  // left open, and gives the exit code.
  int wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string stderr_text() const;
  // The harness's process id (to end it abruptly).
  int pid() const;

 private:
  bool read_one(std::chrono::milliseconds timeout);

  std::filesystem::path stderr_file_;
  std::unique_ptr<PipedChild> child_;
  int next_id_ = 1;
  std::map<std::int64_t, json::Value> answers_;
  std::vector<json::Value> answer_order_;
  std::vector<json::Value> events_;
};

// The text of a successful answer's value, compact.
std::string value_text(const json::Value& answer);
// The error text of a failed answer.
std::string error_text(const json::Value& answer);

}  // namespace tessary::testing
