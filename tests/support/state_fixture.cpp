/*
 * Runs one command through a dispatcher and blocks until its recorded answer arrives, and reads
 * files from the test's config folder. Problems in a call are recorded as non-fatal test failures,
 * so the test goes on with default values.
 */
#include "support/state_fixture.hpp"

#include "model/json_text_reader.hpp"
#include "support/test_paths.hpp"

namespace tessary::testing {

RecordingResponder::Answer StateFixture::call(app::Dispatcher& d, std::string_view name, std::string_view args_json,
                                              std::shared_ptr<commands::Window> window) {
  auto responder = std::make_shared<RecordingResponder>();
  auto args = json::parse(args_json);
  EXPECT_TRUE(args.has_value()) << args_json;
  d.dispatch(app::CommandCall{std::string(name), args ? *args : json::Value(), std::move(window), responder});
  responder->mark_returned();
  auto answer = responder->wait();
  EXPECT_TRUE(answer.has_value()) << "no answer for " << name;
  return answer.value_or(RecordingResponder::Answer{});
}

std::string StateFixture::launcher_log() const { return config_file(core::kLauncherLogFile).value_or(""); }

std::optional<std::string> StateFixture::config_file(std::string_view name) const {
  const auto path = config_dir() / name;
  // A missing file has to be told apart here from an empty one, since read_file gives an empty
  // string for both.
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file(path);
}

}  // namespace tessary::testing
