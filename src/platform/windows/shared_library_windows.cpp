/*
 * Loads a library by its UTF-8 name and looks up its exported symbols by name; the object keeps
 * the name so that a failed lookup can say which library lacked the symbol.
 */
#include <fmt/core.h>
#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/shared_library.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
  // The application's folder and the system's, never the working folder.
  HMODULE module = LoadLibraryExW(windows_io::to_wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) return fail(fmt::format("failed to load {}: {}", name, last_os_error().message()));
  return SharedLibrary(reinterpret_cast<void*>(module), name);
}

Result<void*> SharedLibrary::symbol(const char* name) const {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (address == nullptr) return fail(fmt::format("{} has no {}: {}", name_, name, last_os_error().message()));
  // The address carries no type: the caller must cast it to the function's exact signature.
  return reinterpret_cast<void*>(address);
}

}  // namespace tessary::platform
