// tessary-log-probe: logs lines the way the launcher does, for the tests of
// logging in a child process.
//   tessary-log-probe lines HELD TEXT...    logs each TEXT as one line while it
//                                           holds the file HELD open for writing
//   tessary-log-probe threads T N           T threads log N lines each at once
//   tessary-log-probe batches T N           T threads log N lines each at once,
//                                           each thread gathering its lines in a
//                                           batch (tens of KiB a write)
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/logging.hpp"
#include "platform/process_io.hpp"

int main(int argc, char** argv) {
  tessary::platform::prepare_process_io();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "lines") {
    // A file the program has open while it logs, as a download would be; it
    // must never receive what goes to standard error.
    std::ofstream held{std::string(args[1])};
    for (std::size_t i = 2; i < args.size(); ++i) tessary::core::log_line(args[i]);
    return held ? 0 : 3;
  }
  if (args.size() == 3 && args[0] == "threads") {
    const int threads = std::atoi(std::string(args[1]).c_str());
    const int lines = std::atoi(std::string(args[2]).c_str());
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([t, lines] {
        for (int i = 0; i < lines; ++i)
          tessary::core::log_line_owned(fmt::format("[probe] thread={} line={} {}", t, i, std::string(100, 'x')));
      });
    }
    for (auto& w : workers) w.join();
    return 0;
  }
  if (args.size() == 3 && args[0] == "batches") {
    const int threads = std::atoi(std::string(args[1]).c_str());
    const int lines = std::atoi(std::string(args[2]).c_str());
    std::vector<std::thread> workers;
    std::string letters;
    for (int i = 0; i < 100; ++i) letters += "Ж";
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([t, lines, &letters] {
        tessary::core::LogBatch batch;
        for (int i = 0; i < lines; ++i) batch.add(fmt::format("[probe] thread={} line={} {}", t, i, letters));
      });
    }
    for (auto& w : workers) w.join();
    return 0;
  }
  return 2;
}
