// Compiles: every result is used, and TRY takes calls and moved results.
#include "base/error.hpp"

tessary::Status save();
tessary::Result<int> count();

tessary::Result<int> caller() {
  TRY(save());
  tessary::Result<int> counted = count();
  const int n = TRY(std::move(counted));
  const tessary::Result<int> kept = count();
  return n + TRY(kept);
}
