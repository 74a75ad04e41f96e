/*
 * Describes the processor in one line of text from /proc/cpuinfo and counts the processors the
 * calling thread may run on. The description uses the first processor's block alone, tries the x86
 * fields and then the ARM ones, and is empty if either set is incomplete.
 */
#include <fmt/core.h>
#include <sched.h>

#include <cerrno>
#include <map>

#include "base/text_trim.hpp"
#include "platform/files.hpp"
#include "platform/linux/cpuinfo.hpp"
#include "platform/processor_info.hpp"

namespace tessary::platform {

namespace {

std::string_view trim_blanks(std::string_view text) { return base::trim_chars(text, " \t\r"); }

// The "key : value" lines of the first processor's block.
std::map<std::string, std::string, std::less<>> first_block(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (trim_blanks(line).empty()) {
      // Blank lines before the first field are skipped; the first one after it ends the block.
      if (!fields.empty()) break;
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto key = trim_blanks(line.substr(0, colon));
    const auto value = trim_blanks(line.substr(colon + 1));
    // A repeated key keeps its first value, and a key without a value counts as absent.
    if (!key.empty() && !value.empty()) fields.try_emplace(std::string(key), value);
  }
  return fields;
}

}  // namespace

std::optional<std::string> describe_cpuinfo(std::string_view cpuinfo) {
  const auto fields = first_block(cpuinfo);
  auto get = [&fields](std::string_view key) -> const std::string * {
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
  };
  const auto *vendor = get("vendor_id"), *family = get("cpu family"), *model = get("model"),
             *stepping = get("stepping");
  if (vendor && family && model && stepping) {
    // Family 6, model 158, stepping 10 of GenuineIntel gives "Intel64 Family 6 Model 158 Stepping
    // 10, GenuineIntel". Any other vendor is labelled AMD64.
    return fmt::format("{} Family {} Model {} Stepping {}, {}", *vendor == "GenuineIntel" ? "Intel64" : "AMD64",
                       *family, *model, *stepping, *vendor);
  }
  const auto *implementer = get("CPU implementer"), *architecture = get("CPU architecture"), *part = get("CPU part"),
             *revision = get("CPU revision");
  if (implementer && architecture && part && revision) {
    // The architecture number appears twice, as the ARM version and as the family: 8 gives "ARMv8
    // Family 8".
    return fmt::format("ARMv{} Family {} Model {} Revision {}, {}", *architecture, *architecture, *part, *revision,
                       *implementer);
  }
  return std::nullopt;
}

std::optional<std::string> processor_description() {
  auto text = read_file("/proc/cpuinfo");
  if (!text) return std::nullopt;
  return describe_cpuinfo(*text);
}

// Counts the affinity mask, so a process confined to 4 of 16 processors gets 4.
std::optional<unsigned> available_processor_count() {
  // The mask grows until it holds every processor the kernel knows of.
  for (std::size_t count = 1024; count <= (std::size_t{1} << 20); count *= 2) {
    cpu_set_t *set = CPU_ALLOC(count);
    if (set == nullptr) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      const int n = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      if (n <= 0) return std::nullopt;
      return static_cast<unsigned>(n);
    }
    // Kept before CPU_FREE, which could change errno.
    const int err = errno;
    CPU_FREE(set);
    // EINVAL means the mask was too small for the kernel, so the next round doubles it; other
    // errors would not go away with a larger one.
    if (err != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tessary::platform
