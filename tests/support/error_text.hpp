#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tessary::testing {

// Whether an error text the page was given is `outer` alone or `outer`
// followed by its causes (": ..."), the way command errors carry their chain.
inline ::testing::AssertionResult has_outer_text(std::string_view text, std::string_view outer) {
  if (text == outer) return ::testing::AssertionSuccess();
  if (text.size() > outer.size() + 2 && text.starts_with(outer) && text.substr(outer.size(), 2) == ": ") {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << text << "\" does not begin with the outer text \"" << outer << "\"";
}

}  // namespace tessary::testing
