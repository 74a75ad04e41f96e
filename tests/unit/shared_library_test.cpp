/*
 * Opens a library the system provides, looks up a function in it and calls it, then checks the
 * messages for a library and a function that do not exist. The library and the function's type are
 * chosen per platform, so the tests themselves are the same on both.
 */
#include "platform/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tessary::platform {
namespace {

// A library every machine of the system has, and a function of it that takes
// a text and gives its length.
#ifdef _WIN32
constexpr const char* kSystemLibrary = "kernel32.dll";
constexpr const char* kLengthFunction = "lstrlenA";
using LengthFunction = int (*)(const char*);
#else
constexpr const char* kSystemLibrary = "libc.so.6";
constexpr const char* kLengthFunction = "strlen";
using LengthFunction = std::size_t (*)(const char*);
#endif

TEST(SharedLibrary, OpensALibraryAndFindsWhatItExports) {
  auto system = SharedLibrary::open(kSystemLibrary);
  ASSERT_TRUE(system) << system.error().chain();
  EXPECT_EQ(system->name(), kSystemLibrary);
  auto found = system->symbol(kLengthFunction);
  ASSERT_TRUE(found) << found.error().chain();
  // The symbol comes back without a type, and nothing checks this cast: the type must match the
  // function's real signature.
  const auto length = reinterpret_cast<LengthFunction>(*found);
  EXPECT_EQ(length("tessary"), 7);
}

TEST(SharedLibrary, NamesWhatCouldNotBeHad) {
  auto missing = SharedLibrary::open("libtessary-none.so.0");
  ASSERT_FALSE(missing);
  // Compares only the start, because the reason after the colon may differ between systems.
  EXPECT_TRUE(missing.error().message().starts_with("failed to load libtessary-none.so.0: ")) << missing.error().chain();

  auto system = SharedLibrary::open(kSystemLibrary);
  ASSERT_TRUE(system);
  auto absent = system->symbol("tessary_no_such_function");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().message().starts_with(std::string(kSystemLibrary) + " has no tessary_no_such_function: "))
      << absent.error().chain();
}

}  // namespace
}  // namespace tessary::platform
