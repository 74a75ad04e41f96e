/*
 * Checks that the hardware id is the upper-case hex SHA-256 of a text naming the processor. That
 * text is PROCESSOR_IDENTIFIER when it is usable, and otherwise the description the platform
 * gives. The tests of the variable change it through a ScopedEnv, and the /proc/cpuinfo reading is
 * tested apart on fixed texts, so those cases do not depend on the machine.
 */
#include <gtest/gtest.h>

#include "platform/linux/cpuinfo.hpp"
#include "platform/processor_info.hpp"
#include "core/hardware_id.hpp"
#include "base/sha256.hpp"
#include "support/case_name.hpp"
#include "support/scoped_env.hpp"

using namespace tessary;

namespace {

// The id's source when PROCESSOR_IDENTIFIER does not name the processor.
std::string platform_hwid() {
  return base::sha256_hex_upper(platform::processor_description().value_or(std::string(core::kHwidFallbackText)));
}

// A SHA-256 digest has 256 bits, which makes 64 hex digits; a lower-case digit fails the check.
bool is_upper_hex_id(const std::string& id) {
  return id.size() == 64 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// The spaces around x show that the value is hashed untrimmed, although a value of white space
// alone counts as missing in the next test.
TEST(ComputeHwid, DigestOfTheIdentifierAsItStands) {
  tessary::testing::ScopedEnv env;
  env.set("PROCESSOR_IDENTIFIER", " x ");
  const std::string spaced = core::compute_hwid();
  EXPECT_EQ(spaced, base::sha256_hex_upper(" x "));
  EXPECT_NE(spaced, base::sha256_hex_upper("x"));
  EXPECT_TRUE(is_upper_hex_id(spaced));
  env.set("PROCESSOR_IDENTIFIER", "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel");
  EXPECT_EQ(core::compute_hwid(), base::sha256_hex_upper("Intel64 Family 6 Model 158 Stepping 10, GenuineIntel"));
}

TEST(ComputeHwid, UnsetBlankOrNotTextFallsBackToThePlatformsDescription) {
  tessary::testing::ScopedEnv env;
  env.unset("PROCESSOR_IDENTIFIER");
  const std::string unset = core::compute_hwid();
  EXPECT_EQ(unset, platform_hwid());
  EXPECT_TRUE(is_upper_hex_id(unset));
  // Blank includes white space beyond ASCII, here U+3000, and the bytes FF FE are not valid UTF-8.
  // Each of them must give the same id as the unset variable.
  for (const char* value : {"", "   ", "\t\u3000\n", "\xff\xfe"}) {
    env.set("PROCESSOR_IDENTIFIER", value);
    EXPECT_EQ(core::compute_hwid(), unset) << value;
  }
}

TEST(ComputeHwid, ThisMachineDescribesItsProcessor) {
  // Linux names the processor in /proc/cpuinfo, so the fallback text is not used here.
  EXPECT_TRUE(platform::processor_description().has_value());
}

struct CpuinfoCase {
  const char* name;
  const char* text;
  std::optional<std::string> expected;
};

class DescribeCpuinfo : public ::testing::TestWithParam<CpuinfoCase> {};

TEST_P(DescribeCpuinfo, FirstProcessorsModel) {
  EXPECT_EQ(platform::describe_cpuinfo(GetParam().text), GetParam().expected);
}

// The second processor in the intel text has other numbers, which must not leak into the result,
// and its "model name" line must not be taken for "model". Blank lines before the first block are
// skipped, but one after it ends the reading. A field that is missing or blank gives no
// description at all rather than a partial one. ARM texts use fields of their own, with the part
// number as the model.
INSTANTIATE_TEST_SUITE_P(
    Texts, DescribeCpuinfo,
    ::testing::Values(
        CpuinfoCase{"intel",
                    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
                    "model name\t: Intel(R) Core(TM)\nstepping\t: 10\ncpu MHz\t\t: 3700.000\n\n"
                    "processor\t: 1\nvendor_id\t: Other\ncpu family\t: 1\nmodel\t\t: 2\nstepping\t: 3\n",
                    "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel"},
        CpuinfoCase{"amd", "processor : 0\nvendor_id : AuthenticAMD\ncpu family : 26\nmodel : 2\nstepping : 1\n",
                    "AMD64 Family 26 Model 2 Stepping 1, AuthenticAMD"},
        CpuinfoCase{"leading_blank_lines", "\n\nvendor_id: GenuineIntel\ncpu family: 6\nmodel: 1\nstepping: 2\n",
                    "Intel64 Family 6 Model 1 Stepping 2, GenuineIntel"},
        CpuinfoCase{"arm",
                    "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\nCPU architecture: 8\n"
                    "CPU variant\t: 0x0\nCPU part\t: 0xd0c\nCPU revision\t: 1\n",
                    "ARMv8 Family 8 Model 0xd0c Revision 1, 0x41"},
        CpuinfoCase{"stepping_missing", "vendor_id : GenuineIntel\ncpu family : 6\nmodel : 158\n", std::nullopt},
        CpuinfoCase{"blank_value", "vendor_id :   \ncpu family : 6\nmodel : 158\nstepping : 1\n", std::nullopt},
        CpuinfoCase{"second_block_not_used", "processor : 0\n\nvendor_id : X\ncpu family : 6\nmodel : 1\nstepping : 1\n",
                    std::nullopt},
        CpuinfoCase{"empty", "", std::nullopt}),
    tessary::testing::CaseName{});

}  // namespace
