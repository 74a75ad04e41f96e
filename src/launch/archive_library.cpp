#include "launch/archive_library.hpp"

#include <mutex>

#if !TESSARY_ARCHIVE_LINKED
#include "platform/shared_library.hpp"
#endif

namespace tessary::launch {

namespace {

Result<ArchiveLibrary> resolve() {
  ArchiveLibrary library;
#if TESSARY_ARCHIVE_LINKED
#define TESSARY_ARCHIVE_BIND(name) library.name = &::archive_##name;
  TESSARY_ARCHIVE_FUNCTIONS(TESSARY_ARCHIVE_BIND)
#undef TESSARY_ARCHIVE_BIND
#else
  const platform::SharedLibrary opened = TRY(platform::SharedLibrary::open(TESSARY_ARCHIVE_LIBRARY_NAME));
#define TESSARY_ARCHIVE_BIND(name) \
  library.name = reinterpret_cast<decltype(library.name)>(TRY(opened.symbol("archive_" #name)));
  TESSARY_ARCHIVE_FUNCTIONS(TESSARY_ARCHIVE_BIND)
#undef TESSARY_ARCHIVE_BIND
#endif
  return library;
}

struct Loaded {
  std::once_flag once;
  Result<ArchiveLibrary> library = fail("libarchive was not opened");
};

Loaded& loaded() {
  static Loaded state;
  return state;
}

}  // namespace

Result<const ArchiveLibrary*> archive_library() {
  Loaded& state = loaded();
  std::call_once(state.once, [&state] { state.library = resolve(); });
  if (!state.library) return std::unexpected(state.library.error());
  return &*state.library;
}

const ArchiveLibrary& loaded_archive_library() { return *loaded().library; }

}  // namespace tessary::launch
