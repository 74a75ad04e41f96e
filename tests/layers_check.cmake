# Checks that every #include in src/ keeps the layer order: a file of layer L
# includes only headers of L and of the layers below it, OS headers only in
# platform and host, GTK and WebKit only in host/webkitgtk (the web-view
# engine). Run by ctest:
#   cmake -DSOURCE_DIR=<repo> -P tests/layers_check.cmake
# It also runs on a folder of its own (SOURCE_DIR pointing at a copy) so its
# own test can show that a wrong include fails.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/layers.cmake)

# Expands the order into "layer -> layers it may include".
set(below "")
list(REVERSE TESSARY_LAYER_ORDER)
foreach(layer IN LISTS TESSARY_LAYER_ORDER)
  if(layer STREQUAL "DOMAINS")
    set(domain_base ${below})
    foreach(domain IN LISTS TESSARY_DOMAIN_LAYERS)
      set(allowed_${domain} ${domain} ${domain_base})
    endforeach()
    list(APPEND below ${TESSARY_DOMAIN_LAYERS})
  else()
    list(APPEND below ${layer})
    set(allowed_${layer} ${below})
  endif()
endforeach()
set(all_layers ${below})

set(os_headers "unistd\\.h|fcntl\\.h|sys/[a-z_/]+\\.h|signal\\.h|pthread\\.h|dirent\\.h|dlfcn\\.h|poll\\.h|termios\\.h|pwd\\.h|grp\\.h|spawn\\.h|netinet/[a-z_]+\\.h|arpa/[a-z_]+\\.h|netdb\\.h|sched\\.h|windows\\.h")
set(desktop_headers "gtk/|gdk/|glib|gio/|webkit2/|jsc/|libsoup/")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.hpp)
set(problems "")
foreach(rel IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${rel}")
  if(NOT layer IN_LIST all_layers)
    string(APPEND problems "src/${rel}: the folder ${layer} is no layer\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${rel} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
      set(target ${CMAKE_MATCH_1})
      if(NOT target IN_LIST allowed_${layer})
        string(APPEND problems "src/${rel}: ${layer} may not include ${target}: ${line}\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*\"")
      string(APPEND problems "src/${rel}: include a header by its layer folder: ${line}\n")
    elseif(line MATCHES "#[ \t]*include[ \t]*<(${desktop_headers})")
      # The web-view engine is one folder of the host.
      if(NOT rel MATCHES "^host/webkitgtk/")
        string(APPEND problems "src/${rel}: only host/webkitgtk includes GTK or WebKit: ${line}\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<(${os_headers})>")
      if(NOT layer STREQUAL "platform" AND NOT layer STREQUAL "host")
        string(APPEND problems "src/${rel}: only platform and host include OS headers: ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes against the layer order:\n${problems}")
endif()
message(STATUS "every include in src/ keeps the layer order")
