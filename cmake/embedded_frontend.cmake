# The page, built by Vite into frontend/dist and compressed into the binary by
# tessary-asset-embedder. With TESSARY_EMBED_FRONTEND off (no npm needed) the
# table holds a one-line entry page that says the page was not built.
set(TESSARY_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(TESSARY_ASSET_TABLE_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_asset_table.cpp)

if(TESSARY_EMBED_FRONTEND)
  find_program(TESSARY_NPM npm)
  if(NOT TESSARY_NPM)
    message(FATAL_ERROR "npm is needed to build the page; run scripts/setup, or configure with -DTESSARY_EMBED_FRONTEND=OFF")
  endif()
  if(NOT EXISTS ${TESSARY_FRONTEND_DIR}/node_modules)
    message(FATAL_ERROR "frontend/node_modules is missing; run scripts/setup (npm ci in frontend/), or configure with -DTESSARY_EMBED_FRONTEND=OFF")
  endif()
  file(GLOB_RECURSE TESSARY_FRONTEND_SOURCES CONFIGURE_DEPENDS ${TESSARY_FRONTEND_DIR}/src/*)
  set(TESSARY_PAGE_STAMP ${CMAKE_BINARY_DIR}/generated/frontend-dist.stamp)
  add_custom_command(
    OUTPUT ${TESSARY_PAGE_STAMP} ${TESSARY_FRONTEND_DIR}/dist/index.html
    COMMAND ${TESSARY_NPM} run --silent build -- --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${TESSARY_PAGE_STAMP}
    WORKING_DIRECTORY ${TESSARY_FRONTEND_DIR}
    DEPENDS ${TESSARY_FRONTEND_SOURCES}
            ${TESSARY_FRONTEND_DIR}/index.html
            ${TESSARY_FRONTEND_DIR}/vite.config.js
            ${TESSARY_FRONTEND_DIR}/package.json
            ${TESSARY_FRONTEND_DIR}/package-lock.json
            ${CMAKE_SOURCE_DIR}/config/framework_operations.json
    COMMENT "Building the page with Vite"
    VERBATIM)
  set(TESSARY_PAGE_DIR ${TESSARY_FRONTEND_DIR}/dist)
else()
  set(TESSARY_PAGE_DIR ${CMAKE_BINARY_DIR}/generated/page-not-built)
  set(TESSARY_PAGE_STAMP ${TESSARY_PAGE_DIR}/index.html)
  file(WRITE ${TESSARY_PAGE_STAMP}
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Tessary Launcher</title></head>"
    "<body><p>The page was not built into this binary (TESSARY_EMBED_FRONTEND=OFF).</p></body></html>\n")
endif()

add_custom_command(
  OUTPUT ${TESSARY_ASSET_TABLE_SOURCE}
  COMMAND tessary-asset-embedder ${TESSARY_PAGE_DIR} ${TESSARY_ASSET_TABLE_SOURCE}
  DEPENDS tessary-asset-embedder ${TESSARY_PAGE_STAMP}
  COMMENT "Embedding the page's assets"
  VERBATIM)

add_library(tessary_assets STATIC ${TESSARY_ASSET_TABLE_SOURCE})
# The table is data; its header is the host's.

target_compile_options(tessary_assets PRIVATE ${TESSARY_WARNINGS})
