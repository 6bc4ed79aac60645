# Installs the build tree as `make install` does, into STAGE (as DESTDIR, or
# as the prefix itself when PREFIX is empty), and compares the files with
# EXPECTED (paths relative to the prefix). The manifest goes to MANIFEST for
# the uninstall check.
#   -DBUILD= -DSTAGE= -DPREFIX= -DEXPECTED= -DMANIFEST=
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

file(REMOVE_RECURSE "${STAGE}")
file(REMOVE "${MANIFEST}")
if(PREFIX)
  set(env DESTDIR=${STAGE})
  set(prefix "${PREFIX}")
else()
  set(env --unset=DESTDIR)
  set(prefix "${STAGE}")
endif()

keep_manifest_aside("${BUILD}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXISTS "${BUILD}/install_manifest.txt")
  file(COPY_FILE "${BUILD}/install_manifest.txt" "${MANIFEST}")
endif()
restore_manifest("${BUILD}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed (${rc}):\n${out}\n${err}")
endif()

set(root "${STAGE}${PREFIX}")
files_below("${root}" installed)
expect_same_paths("installed files" "${EXPECTED}" "${installed}")
# Nothing may land outside the prefix either.
string(REGEX REPLACE "^/" "" rel_prefix "${PREFIX}")
set(whole "")
foreach(f IN LISTS EXPECTED)
  if(rel_prefix)
    list(APPEND whole "${rel_prefix}/${f}")
  else()
    list(APPEND whole "${f}")
  endif()
endforeach()
files_below("${STAGE}" everything)
expect_same_paths("files in the whole stage" "${whole}" "${everything}")

# The manifest is what uninstall works from: it must name exactly these
# (below the prefix; DESTDIR is not part of its entries).
file(STRINGS "${MANIFEST}" listed)
set(listed_rel "")
foreach(f IN LISTS listed)
  file(RELATIVE_PATH r "${prefix}" "${f}")
  list(APPEND listed_rel "${r}")
endforeach()
expect_same_paths("manifest entries" "${EXPECTED}" "${listed_rel}")

execute_process(COMMAND test -x "${root}/bin/chartmaker" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${root}/bin/chartmaker is not executable")
endif()

# Every relative link of the installed README and notes (pictures included)
# leads to an installed file.
set(docdir "${root}/share/doc/chartmaker")
file(GLOB_RECURSE pages "${docdir}/*.md")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  get_filename_component(here "${page}" DIRECTORY)
  # Brackets would stop CMake splitting the list, so they go first.
  string(REPLACE "[" "" text "${text}")
  string(REPLACE "]" "" text "${text}")
  string(REGEX MATCHALL "\\([^ ()#]+\\.(md|png|svg)\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\((.*)\\)$" "\\1" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS "${here}/${target}")
      file(RELATIVE_PATH p "${docdir}" "${page}")
      message(FATAL_ERROR "the installed ${p} links to ${target}, which was not installed")
    endif()
  endforeach()
endforeach()
