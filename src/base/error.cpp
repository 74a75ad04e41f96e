#include "base/error.hpp"

#include <utility>
#include <vector>

namespace tessary::base {

namespace {

// The kinds and errnos of a chain's levels that are not plain texts.
std::vector<std::pair<ErrorKind, int>> marks_of(const Error& error) {
  std::vector<std::pair<ErrorKind, int>> marks;
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() != ErrorKind::Other || e->os_code() != 0) marks.emplace_back(e->kind(), e->os_code());
  }
  return marks;
}

}  // namespace

bool operator==(const Error& a, const Error& b) { return a.chain() == b.chain() && marks_of(a) == marks_of(b); }

std::string Error::chain() const {
  std::string out = message_;
  for (const Error* c = cause(); c != nullptr; c = c->cause()) {
    out += ": ";
    out += c->message();
  }
  return out;
}

}  // namespace tessary::base
