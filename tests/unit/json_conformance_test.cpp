// The reader against the JSONTestSuite parsing cases (tests/data/json-test-suite):
// every `y_` document is accepted and every `n_` document rejected, both when
// it is parsed whole as an untyped value and when the text form skips it as the
// value of a member that no field reads. The `i_` documents may go either way;
// the table below records which way each mode goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/account_records.hpp"
#include "model/json_text_reader.hpp"
#include "support/test_paths.hpp"

using namespace tessary;

namespace {

struct Outcome {
  bool value_mode;
  bool skip_mode;

  bool operator==(const Outcome&) const = default;
};

bool accepted_as_value(const std::string& document) { return json::parse(document).has_value(); }

// The document stands between two members that the record reads, so that
// neither what precedes nor what follows can complete a broken document.
bool accepted_when_skipped(const std::string& document) {
  const std::string text = R"({"login":"a","x":)" + document + R"(,"password":"b"})";
  return json::from_text<model::GmlCredentials>(text).has_value();
}

Outcome outcome_of(const std::string& document) {
  return Outcome{accepted_as_value(document), accepted_when_skipped(document)};
}

// Which way the reader goes on each implementation-defined case. Both modes
// want UTF-8 text, well-formed escapes and at most 127 levels of nesting. The
// value mode also pairs surrogate escapes and rejects numbers too large for a
// double; a skipped value is not decoded, so neither is checked there.
const std::map<std::string, Outcome>& implementation_defined_outcomes() {
  static const std::map<std::string, Outcome> table = {
      {"i_number_double_huge_neg_exp.json", {true, true}},
      {"i_number_huge_exp.json", {false, true}},
      {"i_number_neg_int_huge_exp.json", {false, true}},
      {"i_number_pos_double_huge_exp.json", {false, true}},
      {"i_number_real_neg_overflow.json", {false, true}},
      {"i_number_real_pos_overflow.json", {false, true}},
      {"i_number_real_underflow.json", {true, true}},
      {"i_number_too_big_neg_int.json", {true, true}},
      {"i_number_too_big_pos_int.json", {true, true}},
      {"i_number_very_big_negative_int.json", {true, true}},
      {"i_object_key_lone_2nd_surrogate.json", {false, true}},
      {"i_string_1st_surrogate_but_2nd_missing.json", {false, true}},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", {false, true}},
      {"i_string_UTF-16LE_with_BOM.json", {false, false}},
      {"i_string_UTF-8_invalid_sequence.json", {false, false}},
      {"i_string_UTF8_surrogate_U+D800.json", {false, false}},
      {"i_string_incomplete_surrogate_and_escape_valid.json", {false, true}},
      {"i_string_incomplete_surrogate_pair.json", {false, true}},
      {"i_string_incomplete_surrogates_escape_valid.json", {false, true}},
      {"i_string_invalid_lonely_surrogate.json", {false, true}},
      {"i_string_invalid_surrogate.json", {false, true}},
      {"i_string_invalid_utf-8.json", {false, false}},
      {"i_string_inverted_surrogates_U+1D11E.json", {false, true}},
      {"i_string_iso_latin_1.json", {false, false}},
      {"i_string_lone_second_surrogate.json", {false, true}},
      {"i_string_lone_utf8_continuation_byte.json", {false, false}},
      {"i_string_not_in_unicode_range.json", {false, false}},
      {"i_string_overlong_sequence_2_bytes.json", {false, false}},
      {"i_string_overlong_sequence_6_bytes.json", {false, false}},
      {"i_string_overlong_sequence_6_bytes_null.json", {false, false}},
      {"i_string_truncated-utf-8.json", {false, false}},
      {"i_string_utf16BE_no_BOM.json", {false, false}},
      {"i_string_utf16LE_no_BOM.json", {false, false}},
      {"i_structure_500_nested_arrays.json", {false, false}},
      {"i_structure_UTF-8_BOM_empty_object.json", {false, false}},

  };
  return table;
}

std::vector<std::filesystem::path> cases_with_prefix(const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(tessary::testing::test_data_dir() / "json-test-suite" /
                                                               "test_parsing")) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string describe(const Outcome& o) {
  return std::string("value mode ") + (o.value_mode ? "accepts" : "rejects") + ", skip mode " +
         (o.skip_mode ? "accepts" : "rejects");
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace

TEST(JsonConformance, AcceptsEveryValidDocument) {
  const auto cases = cases_with_prefix("y_");
  ASSERT_GE(cases.size(), 90u);
  std::vector<std::string> failures;
  for (const auto& path : cases) {
    const Outcome got = outcome_of(tessary::testing::read_file(path));
    if (got != Outcome{true, true}) failures.push_back(path.filename().string() + ": " + describe(got));
  }
  EXPECT_TRUE(failures.empty()) << join_lines(failures);
}

TEST(JsonConformance, RejectsEveryInvalidDocument) {
  const auto cases = cases_with_prefix("n_");
  ASSERT_GE(cases.size(), 180u);
  std::vector<std::string> failures;
  for (const auto& path : cases) {
    const Outcome got = outcome_of(tessary::testing::read_file(path));
    if (got != Outcome{false, false}) failures.push_back(path.filename().string() + ": " + describe(got));
  }
  EXPECT_TRUE(failures.empty()) << join_lines(failures);
}

TEST(JsonConformance, ImplementationDefinedDocumentsGoTheRecordedWay) {
  const auto cases = cases_with_prefix("i_");
  const auto& table = implementation_defined_outcomes();
  EXPECT_EQ(cases.size(), table.size()) << "every i_ case has one entry in the table";
  std::vector<std::string> failures;
  for (const auto& path : cases) {
    const std::string name = path.filename().string();
    const Outcome got = outcome_of(tessary::testing::read_file(path));
    auto it = table.find(name);
    if (it == table.end()) {
      failures.push_back(name + ": not in the table; " + describe(got));
    } else if (it->second != got) {
      failures.push_back(name + ": recorded " + describe(it->second) + ", now " + describe(got));
    }
  }
  EXPECT_TRUE(failures.empty()) << join_lines(failures);
}
