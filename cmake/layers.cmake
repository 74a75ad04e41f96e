# The layers of src/, top to bottom. A layer may include and link only itself
# and the layers below it; the domains do not include each other.
# tests/layers_check.cmake reads this table.
set(TESSARY_LAYER_ORDER host app commands DOMAINS net core model platform base)
set(TESSARY_DOMAIN_LAYERS accounts sync launch presence update)

# The operating system's folder of a layer: src/<layer>/linux or
# src/<layer>/windows, chosen by the system being built for.
if(WIN32)
  set(TESSARY_OS_FOLDER windows)
else()
  set(TESSARY_OS_FOLDER linux)
endif()

# tessary_layer(name deps...): the static library tessary_<name> from
# src/<name>/*.cpp (and src/<name>/<os folder>/*.cpp), linked PRIVATE to its deps.
function(tessary_layer name)
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp
    ${CMAKE_SOURCE_DIR}/src/${name}/${TESSARY_OS_FOLDER}/*.cpp)
  if(NOT sources)
    # A layer whose folder holds no sources yet (or only headers).
    add_library(tessary_${name} INTERFACE)
    target_link_libraries(tessary_${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(tessary_${name} STATIC ${sources})
  target_compile_options(tessary_${name} PRIVATE ${TESSARY_WARNINGS})
  target_link_libraries(tessary_${name} PRIVATE ${ARGN})
endfunction()
