// Writes src/base/lower_case_table.cpp to standard output: the simple
// lower-case mappings of the C library's Unicode tables (glibc's C.UTF-8
// locale), as runs of code points that move by the same distance. The
// launcher carries the table itself, so that every system it is built for
// lower-cases alike. Run it again when the table should follow a newer
// Unicode version:
//   build/tessary-lower-case-table > src/base/lower_case_table.cpp
#include <fmt/core.h>

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <vector>

namespace {

struct Run {
  char32_t first;
  char32_t last;
  long delta;
  unsigned step;
};

}  // namespace

int main() {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    std::fputs("tessary-lower-case-table: the C.UTF-8 locale is not available\n", stderr);
    return 1;
  }
  std::vector<Run> runs;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto lower = static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
    if (lower == cp) continue;
    const long delta = static_cast<long>(lower) - static_cast<long>(cp);
    if (!runs.empty()) {
      Run& run = runs.back();
      const char32_t gap = cp - run.last;
      if (run.delta == delta && (gap == 1 || gap == 2) && (run.step == 0 || run.step == gap)) {
        run.last = cp;
        run.step = gap;
        continue;
      }
    }
    runs.push_back(Run{cp, cp, delta, 0});
  }

  fmt::print(
      "// Made by tools/lower_case_table (tessary-lower-case-table) from the C\n"
      "// library's Unicode tables; do not edit by hand.\n"
      "#include \"base/lower_case_table.hpp\"\n"
      "\n"
      "namespace tessary::base {{\n"
      "\n"
      "namespace {{\n"
      "\n"
      "// clang-format off\n"
      "constexpr LowerCaseRun kRuns[] = {{\n");
  for (const Run& run : runs) {
    fmt::print("    {{0x{:04X}, 0x{:04X}, {}, {}}},\n", static_cast<unsigned>(run.first),
               static_cast<unsigned>(run.last), run.delta, run.step == 0 ? 1 : run.step);
  }
  fmt::print(
      "}};\n"
      "// clang-format on\n"
      "\n"
      "}}  // namespace\n"
      "\n"
      "std::span<const LowerCaseRun> lower_case_runs() {{ return kRuns; }}\n"
      "\n"
      "}}  // namespace tessary::base\n");
  return 0;
}
