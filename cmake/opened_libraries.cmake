# Libraries that the program opens when it first needs them rather than
# having the loader map them before main (src/net/curl_library.hpp,
# src/launch/archive_library.hpp). The Windows build links them statically.

# tessary_open_at_run_time(LAYER IMPORTED_TARGET PREFIX): on Windows LAYER
# links IMPORTED_TARGET and compiles with PREFIX_LINKED=1; elsewhere it takes
# only the target's headers, PREFIX_LINKED=0 and PREFIX_LIBRARY_NAME, the
# name the system's loader knows the library found here by (e.g.
# libcurl.so.4 for /usr/lib/x86_64-linux-gnu/libcurl.so).
function(tessary_open_at_run_time layer imported prefix)
  if(WIN32)
    target_link_libraries(tessary_${layer} PRIVATE ${imported})
    target_compile_definitions(tessary_${layer} PRIVATE ${prefix}_LINKED=1)
    return()
  endif()
  get_target_property(includes ${imported} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(tessary_${layer} SYSTEM PRIVATE ${includes})
  endif()
  get_target_property(file ${imported} IMPORTED_LOCATION)
  if(NOT file)
    get_target_property(configurations ${imported} IMPORTED_CONFIGURATIONS)
    foreach(configuration IN LISTS configurations)
      get_target_property(file ${imported} IMPORTED_LOCATION_${configuration})
      if(file)
        break()
      endif()
    endforeach()
  endif()
  if(NOT file)
    message(FATAL_ERROR "cannot tell where ${imported} is")
  endif()
  file(REAL_PATH "${file}" real_file)
  get_filename_component(real_name "${real_file}" NAME)
  if(NOT real_name MATCHES "^(lib[^.]+\\.so\\.[0-9]+)")
    message(FATAL_ERROR "cannot tell the loader's name of ${real_file}")
  endif()
  target_compile_definitions(tessary_${layer} PRIVATE ${prefix}_LINKED=0 ${prefix}_LIBRARY_NAME="${CMAKE_MATCH_1}")
  target_link_libraries(tessary_${layer} PRIVATE ${CMAKE_DL_LIBS})
  message(STATUS "${imported} is opened as ${CMAKE_MATCH_1}")
endfunction()
