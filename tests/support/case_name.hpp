#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tessary::testing {

// Names each case of a parameterised test by its `name` member.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

}  // namespace tessary::testing
