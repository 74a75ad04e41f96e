# The tests of the Windows build (cmake/toolchain-mingw64.cmake). ctest runs
# each test binary once, whole, through wine (CMAKE_CROSSCOMPILING_EMULATOR) in
# the private wine prefix that scripts/test-windows makes; the loopback peers
# of the harness tests run natively (scripts/test-windows).

# GoogleTest from the sources Debian's libgtest-dev ships, built for Windows here.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its own CMake names the targets GTest::gtest and GTest::gtest_main.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test files that need what only Linux has, left out of the Windows build:
# - the host's pieces (the host is not built for Windows);
# - child processes through fork/posix_spawn, signals, file modes, resource
#   limits and Unix sockets (tests/support/child_process.cpp and what uses it,
#   the Unix-socket Discord peer, the second user of the tests of other
#   users' files); Windows' own forms of these are in tests/windows/.
set(TESSARY_LINUX_ONLY_SUPPORT child_process devnet_process harness_session fake_discord other_user)
set(TESSARY_LINUX_ONLY_UNIT_TESTS
  # the host
  acl_test app_context_test bridge_protocol_test callback_guard_test embedded_assets_test main_loop_child_watch_test
  page_crashes_test
  # POSIX processes, signals, file modes and limits; /proc/cpuinfo
  launch_archive_test process_run_test task_pool_test update_files_test window_commands_test hwid_test
  unpack_folder_test detached_child_test)
# (config_test, config_store_test, logging_test and platform_test keep their Linux-only
# cases, file modes, owners, links, the per-user key file, Linux's error texts
# and child processes, behind _WIN32 and run the rest on Windows too.)

file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
foreach(name IN LISTS TESSARY_LINUX_ONLY_SUPPORT)
  list(REMOVE_ITEM support_sources ${CMAKE_CURRENT_SOURCE_DIR}/support/${name}.cpp)
endforeach()
add_library(tessary_test_support STATIC ${support_sources})
target_include_directories(tessary_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set(TESSARY_APP_LAYERS tessary_app tessary_commands ${TESSARY_DOMAINS} ${TESSARY_BELOW_DOMAINS})
target_link_libraries(tessary_test_support PUBLIC ${TESSARY_APP_LAYERS} GTest::gtest PkgConfig::HTTPLIB
  OpenSSL::Crypto OpenSSL::SSL Threads::Threads)
# zlib, bzip2, xz and zstd are found beside libarchive (CMakeLists.txt).
target_link_libraries(tessary_test_support PRIVATE ZLIB::ZLIB BZip2::BZip2 LibLZMA::LibLZMA PkgConfig::ZSTD)
# The archive regression tests read with libarchive themselves.
target_link_libraries(tessary_test_support PUBLIC LibArchive::LibArchive)
target_compile_options(tessary_test_support PRIVATE ${TESSARY_WARNINGS})
# The data and build folders as the test process under wine sees them: wine
# maps the build host's / to the drive Z:.
target_compile_definitions(tessary_test_support PUBLIC
  TESSARY_TEST_DATA_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/data"
  TESSARY_BUILD_DIR="Z:${CMAKE_BINARY_DIR}"
  TESSARY_JAVA="java")

set(wine_env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all)
# The test binaries' main, which ends them as the launcher ends.
add_library(tessary_windows_test_main STATIC ${CMAKE_CURRENT_SOURCE_DIR}/windows_main/test_main.cpp)
target_link_libraries(tessary_windows_test_main PUBLIC GTest::gtest tessary_platform)
target_compile_options(tessary_windows_test_main PRIVATE ${TESSARY_WARNINGS})

file(GLOB unit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/*.cpp)
foreach(name IN LISTS TESSARY_LINUX_ONLY_UNIT_TESTS)
  list(REMOVE_ITEM unit_sources ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
endforeach()
add_executable(tessary-unit-tests ${unit_sources})
target_link_libraries(tessary-unit-tests PRIVATE tessary_test_support tessary_windows_test_main)
target_compile_definitions(tessary-unit-tests PRIVATE
  TESSARY_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  TESSARY_PAGE_EMBEDDED=0)
target_compile_options(tessary-unit-tests PRIVATE ${TESSARY_WARNINGS})
# Each binary runs through run_under_wine.sh, which keeps its output in a
# file: a program wine started on a test's behalf cannot hold ctest's pipe.
add_test(NAME windows.unit COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_under_wine.sh ${TESSARY_WINE64}
  $<TARGET_FILE:tessary-unit-tests> --gtest_brief=1)

# Windows' own platform tests: the known folders, DPAPI, the named pipes,
# processes with pipes, file replacement.
file(GLOB windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
if(windows_sources)
  add_executable(tessary-windows-tests ${windows_sources})
  target_link_libraries(tessary-windows-tests PRIVATE tessary_test_support tessary_windows_test_main CURL::libcurl)
  target_compile_options(tessary-windows-tests PRIVATE ${TESSARY_WARNINGS})
  add_test(NAME windows.platform COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_under_wine.sh ${TESSARY_WINE64}
    $<TARGET_FILE:tessary-windows-tests> --gtest_brief=1)
  # The child that the process tests start, beside them.
  add_executable(child-helper ${CMAKE_CURRENT_SOURCE_DIR}/windows/child/child_helper.cpp)
  target_link_libraries(child-helper PRIVATE tessary_platform tessary_base fmt::fmt)
  target_compile_options(child-helper PRIVATE ${TESSARY_WARNINGS})
  add_dependencies(tessary-windows-tests child-helper)
  # The unit tests start it too, in place of the Linux build's shell scripts.
  add_dependencies(tessary-unit-tests child-helper)
endif()

# The Discord client's stand-in on its named pipe, for the harness run under
# wine (tests/windows_harness).
add_executable(tessary-discord-pipe-peer ${CMAKE_CURRENT_SOURCE_DIR}/probes/discord_pipe_peer.cpp)
target_link_libraries(tessary-discord-pipe-peer PRIVATE tessary_model tessary_platform tessary_base fmt::fmt)
target_compile_options(tessary-discord-pipe-peer PRIVATE ${TESSARY_WARNINGS})

get_property(windows_tests DIRECTORY PROPERTY TESTS)
set_tests_properties(${windows_tests} PROPERTIES ENVIRONMENT "${wine_env}" LABELS windows TIMEOUT 300
  # The exit code alone would pass a binary that died on the way (windows_main).
  PASS_REGULAR_EXPRESSION "test binary ended: every test passed")

# Wine makes no reparse points, but shows a Unix link to a folder as one: the
# host makes such links afresh before the platform tests look at them.
if(TARGET tessary-windows-tests)
  set(folder_links ${CMAKE_BINARY_DIR}/folder-links)
  add_test(NAME windows.folder-links COMMAND sh -c
    "rm -rf '${folder_links}' && mkdir -p '${folder_links}/outside' '${folder_links}/tree/inner' && echo keep > '${folder_links}/outside/keep.txt' && echo own > '${folder_links}/tree/inner/own.txt' && ln -s '${folder_links}/outside' '${folder_links}/tree/link'")
  set_tests_properties(windows.folder-links PROPERTIES FIXTURES_SETUP folder_links LABELS windows)
  set_tests_properties(windows.platform PROPERTIES FIXTURES_REQUIRED folder_links
    ENVIRONMENT "${wine_env};TESSARY_TEST_FOLDER_LINKS=Z:${folder_links}")

  # The system's certificate store with an authority of the test's own: wine
  # makes the store from this machine's authorities, so the test runs with
  # the test's certificate added to them in a mount namespace and a wine
  # prefix of its own (as root, as scripts/test runs).
  set(trusted_peer ${CMAKE_BINARY_DIR}/trusted-peer)
  add_test(NAME windows.trusted-peer COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_trusted_peer.sh ${trusted_peer})
  set_tests_properties(windows.trusted-peer PROPERTIES FIXTURES_SETUP trusted_peer LABELS windows)
  add_test(NAME windows.tls-trust COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_with_trusted_peer.sh
    ${trusted_peer} ${TESSARY_WINE64} $<TARGET_FILE:tessary-windows-tests>)
  set_tests_properties(windows.tls-trust PROPERTIES FIXTURES_REQUIRED trusted_peer LABELS windows TIMEOUT 300
    PASS_REGULAR_EXPRESSION "test binary ended: every test passed")
endif()
