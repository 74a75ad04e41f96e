# Cross-builds for Windows x64 with Debian's mingw-w64 (g++ 12, posix threads,
# so std::thread works). libstdc++, libgcc and winpthread are linked in, so an
# .exe needs no DLL of the toolchain beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARY_MINGW_PREFIX}-windres)

# Libraries and headers come from the mingw sysroot and from the folder of the
# cross-built dependencies (TESSARY_WINDOWS_DEPS); programs from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARY_MINGW_PREFIX} ${TESSARY_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Only static libraries are looked for (libz.a, not the zlib1.dll import
# library beside it); pkg-config answers with what a static link needs.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/windows-static-libraries.cmake)
set(PKG_CONFIG_ARGN --static)
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)
# pkg-config reads only the .pc files of the mingw sysroot and of the
# dependencies, never the build host's.
set(tessary_pc_dirs /usr/${TESSARY_MINGW_PREFIX}/lib/pkgconfig)
foreach(dir IN LISTS TESSARY_WINDOWS_DEPS)
  list(APPEND tessary_pc_dirs ${dir}/lib/pkgconfig)
endforeach()
string(JOIN ":" tessary_pc_path ${tessary_pc_dirs})
set(ENV{PKG_CONFIG_LIBDIR} "${tessary_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARY_WINDOWS_DEPS)

# Tests run through wine.
find_program(TESSARY_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TESSARY_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARY_WINE64})
endif()
