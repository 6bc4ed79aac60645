# Runs the uninstall step of `make uninstall` on a staged install and checks
# what is left: nothing for a DESTDIR install, only the shared directories
# (KEEP, relative to STAGE) for an install straight into a prefix.
#   -DSOURCE= -DSTAGE= -DPREFIX= -DMANIFEST= -DDOCDIR= -DKEEP=
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

if(PREFIX)
  set(env DESTDIR=${STAGE})
  set(docdir "${PREFIX}/${DOCDIR}")
else()
  set(env --unset=DESTDIR)
  set(docdir "${STAGE}/${DOCDIR}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND}
    -DMANIFEST=${MANIFEST} -DDOCDIR=${docdir} -P ${SOURCE}/cmake/uninstall.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "uninstall failed (${rc}):\n${out}\n${err}")
endif()
if(NOT IS_DIRECTORY "${STAGE}")
  message(FATAL_ERROR "uninstall removed the staging directory itself")
endif()
entries_below("${STAGE}" left)
expect_same_paths("entries left after uninstall" "${KEEP}" "${left}")
