# Included after project() by the Windows toolchain: find_library takes only
# static libraries, so every .exe links without a DLL beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
