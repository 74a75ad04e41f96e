/*
 * Picks the first usable processor text, the configured value before the platform's, and hashes it
 * into the id.
 */
#include "core/hardware_id.hpp"

#include <optional>

#include "base/sha256.hpp"
#include "base/text_trim.hpp"
#include "core/config.hpp"
#include "platform/processor_info.hpp"

namespace tessary::core {

namespace {
constexpr std::string_view kProcessorIdentifierVar = "PROCESSOR_IDENTIFIER";
}

std::string compute_hwid() {
  std::optional<std::string> source = config_raw(kProcessorIdentifierVar);
  // Trimming only tests for blankness; the text is hashed untrimmed, so outer spaces change the
  // id.
  if (source && base::trim_unicode(*source).empty()) source.reset();
  if (!source) source = platform::processor_description();
  return base::sha256_hex_upper(source.value_or(std::string(kHwidFallbackText)));
}

}  // namespace tessary::core
