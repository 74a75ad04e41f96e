// Must not compile: TRY would empty a named result that the caller still holds.
#include "base/error.hpp"

tessary::Result<int> count();

tessary::Result<int> twice() {
  tessary::Result<int> counted = count();
  const int n = TRY(counted);
  return n + *counted;
}
