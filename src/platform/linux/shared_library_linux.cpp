/*
 * Loads a shared library by name and looks up symbols in it, turning the loader's messages into
 * errors.
 */
#include <dlfcn.h>
#include <fmt/core.h>

#include "platform/shared_library.hpp"

namespace tessary::platform {

namespace {

// dlerror clears the message it returns, so this is called once, right after the failure.
std::string loader_reason() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
  // Local: its symbols serve only the calls made through `symbol`.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(fmt::format("failed to load {}: {}", name, loader_reason()));
  return SharedLibrary(handle, name);
}

Result<void*> SharedLibrary::symbol(const char* name) const {
  // Drops any older message, so that a failure below reports its own.
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr) return fail(fmt::format("{} has no {}: {}", name_, name, loader_reason()));
  return address;
}

}  // namespace tessary::platform
