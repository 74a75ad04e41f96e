// A program that shows it was started: it writes "new launcher started" to the
// file that TESSARY_STARTED_PROBE_MARKER names. The update hand-over tests
// install copies of it as the new launcher.

#include <cstdio>
#include <cstdlib>

int main() {
  const char* marker = std::getenv("TESSARY_STARTED_PROBE_MARKER");
  if (marker == nullptr) return 1;
  std::FILE* file = std::fopen(marker, "w");
  if (file == nullptr) return 1;
  std::fputs("new launcher started\n", file);
  return std::fclose(file) == 0 ? 0 : 1;
}
