#pragma once

#include <string>

#include "base/error.hpp"

namespace tessary::platform {

// A shared library opened while the program runs rather than at its start,
// with every symbol bound at once. It stays loaded until the process ends:
// libraries such as libcurl register handlers and threads that outlive any
// point at which closing them would be safe.
class SharedLibrary {
 public:
  // Opens the library by its file name (e.g. "libcurl.so.4"), looked for
  // where the system's loader looks; the error holds the loader's reason.
  static Result<SharedLibrary> open(const std::string& name);

  // The address of an exported symbol; an error naming it when there is none.
  Result<void*> symbol(const char* name) const;

  const std::string& name() const { return name_; }

 private:
  SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}

  void* handle_;
  std::string name_;
};

}  // namespace tessary::platform
