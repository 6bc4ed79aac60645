# Builds the Debian package from this build tree with CPack and checks it:
# the file name, the control fields, and that the paths it holds are the
# ones the install check expects (below /usr, with Debian's copyright and
# changelog in place of LICENSE and NOTICE).
# With -DDEB=file it checks that package instead of building one (VERSION
# then comes from that build tree's cache).
#   -DBUILD= -DSOURCE= [-DOUT= -DVERSION= | -DDEB=]
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/expected.cmake)
set(EXPECTED ${chartmaker_deb_files})

if(NOT VERSION)
  file(STRINGS "${BUILD}/CMakeCache.txt" v REGEX "^CMAKE_PROJECT_VERSION:")
  string(REGEX REPLACE "^[^=]*=" "" VERSION "${v}")
endif()
if(DEB)
  get_filename_component(DEB "${DEB}" ABSOLUTE)
  get_filename_component(OUT "${DEB}" DIRECTORY)
else()
  file(REMOVE_RECURSE "${OUT}")
  execute_process(COMMAND cpack -G DEB --config "${BUILD}/CPackConfig.cmake" -B "${OUT}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
  endif()
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb "${OUT}/chartmaker_${VERSION}_${arch}.deb")
file(GLOB debs "${OUT}/*.deb")
if(NOT debs STREQUAL deb)
  message(FATAL_ERROR "expected exactly ${deb}, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -c "${deb}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed on ${deb}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(files "")
set(dirs "")
foreach(line IN LISTS lines)
  # drwxr-xr-x root/root 0 2026-12-22 02:00 ./usr/bin/
  if(line MATCHES "^([-dl])[^ ]* +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./(.*)$")
    if(CMAKE_MATCH_1 STREQUAL "d")
      list(APPEND dirs "${CMAKE_MATCH_2}")
    else()
      list(APPEND files "${CMAKE_MATCH_2}")
    endif()
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "unexpected dpkg-deb -c line: ${line}")
  endif()
endforeach()
expect_same_paths("files in the package" "${EXPECTED}" "${files}")

# No directory of its own beyond the parents of those files (an empty
# directory would stay behind as clutter after removal).
set(parents "")
foreach(f IN LISTS files)
  get_filename_component(d "${f}" DIRECTORY)
  while(d)
    list(APPEND parents "${d}/")
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES parents)
list(REMOVE_ITEM dirs "")
expect_same_paths("directories in the package" "${parents}" "${dirs}")

# Control fields.
foreach(field Package Version Architecture Section Maintainer Depends Description)
  execute_process(COMMAND dpkg-deb -f "${deb}" ${field} OUTPUT_VARIABLE v
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(f_${field} "${v}")
endforeach()
foreach(pair "Package=chartmaker" "Version=${VERSION}" "Architecture=${arch}"
             "Section=graphics")
  string(REPLACE "=" ";" kv "${pair}")
  list(GET kv 0 k)
  list(GET kv 1 v)
  if(NOT f_${k} STREQUAL v)
    message(FATAL_ERROR "control field ${k} is [${f_${k}}], expected [${v}]")
  endif()
endforeach()
if(NOT f_Maintainer MATCHES "^[^<>]+ <[^@<> ]+@[^@<> ]+>$")
  message(FATAL_ERROR "Maintainer [${f_Maintainer}] is not \"Name <address>\"")
endif()
# Computed from the binary: the C library and the libraries it links; and
# unifont, whose glyphs it reads; and the Wayland window's libraries.
foreach(lib libc6 libsdl2- libstdc\\+\\+6 libfribidi0 libutf8proc2 unifont
    libwayland-client0 libxkbcommon0 libdecor-0-0)
  if(NOT f_Depends MATCHES "(^|, )${lib}")
    message(FATAL_ERROR "Depends [${f_Depends}] lacks ${lib}")
  endif()
endforeach()
# PNG files are written without a library: neither libpng nor zlib.
foreach(lib libpng zlib1g)
  if(f_Depends MATCHES "(^|, )${lib}")
    message(FATAL_ERROR "Depends [${f_Depends}] holds ${lib}, which the program no longer loads")
  endif()
endforeach()
if(NOT f_Description MATCHES "^[a-z].*\n .+")
  message(FATAL_ERROR "Description has no synopsis and long text: [${f_Description}]")
endif()

# The packaged changelog's newest entry must be this version.
file(STRINGS "${SOURCE}/cmake/debian/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^chartmaker \\(${VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog starts with [${top}], not version ${VERSION}")
endif()
