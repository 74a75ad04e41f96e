/*
 * Fills one process-wide table of libarchive functions, by address when the library is linked in
 * and by symbol lookup otherwise. A successful archive_library() must come before
 * loaded_archive_library(), which dereferences the table without a check.
 */
#include "launch/archive_library.hpp"

#include "base/made_once.hpp"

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
// TRY leaves resolve() at the first symbol that is not found, so a partly filled table is not
// returned.
#define TESSARY_ARCHIVE_BIND(name) \
  library.name = reinterpret_cast<decltype(library.name)>(TRY(opened.symbol("archive_" #name)));
  TESSARY_ARCHIVE_FUNCTIONS(TESSARY_ARCHIVE_BIND)
#undef TESSARY_ARCHIVE_BIND
#endif
  return library;
}

base::MadeOnce<ArchiveLibrary>& loaded() {
  static base::MadeOnce<ArchiveLibrary> state("libarchive was not opened");
  return state;
}

}  // namespace

Result<const ArchiveLibrary*> archive_library() { return loaded().get(resolve); }

const ArchiveLibrary& loaded_archive_library() { return *loaded().if_made(); }

}  // namespace tessary::launch
