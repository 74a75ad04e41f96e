# Makes the sample network's Java runtime archive for Linux: a folder
# sample-jdk/ whose bin/java hands over to this machine's Java, packed as a
# gzip-compressed tar archive.
#   cmake -DOUT_DIR=... -DJAVA=... -DARCHIVE=... -P make_runtime.cmake
file(REAL_PATH "${JAVA}" java_real)
set(root "${OUT_DIR}/sample-jdk")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${root}/bin")
file(WRITE "${root}/bin/java" "#!/bin/sh\n# The sample network's runtime: this machine's Java.\nexec '${java_real}' \"$@\"\n")
file(CHMOD "${root}/bin/java" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(WRITE "${root}/release" "JAVA_VERSION=\"sample\"\nIMPLEMENTOR=\"tessary-devnet\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf "${ARCHIVE}" sample-jdk WORKING_DIRECTORY "${OUT_DIR}"
                RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "cannot pack ${ARCHIVE}")
endif()
