// Must not compile: a Status and a Result are dropped.
#include "base/error.hpp"

tessary::Status save();
tessary::Result<int> count();

void caller() {
  save();
  count();
}
