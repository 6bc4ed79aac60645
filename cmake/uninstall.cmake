# Removes the files an install wrote, as listed in its manifest (one path a
# line, without DESTDIR: give the same DESTDIR as to the install), then the
# directories left empty:
# below $ENV{DESTDIR} every empty directory up to DESTDIR itself, since a
# staging tree holds only what was installed there; outside a staging tree
# only our own doc directory and its subdirectories, never shared ones
# such as bin/ or share/man/.
#   cmake -DMANIFEST=build/install_manifest.txt -DDOCDIR=/usr/local/share/doc/chartmaker
#         -P cmake/uninstall.cmake

if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} not found (run the install first)")
endif()

file(STRINGS "${MANIFEST}" files)
set(destdir "$ENV{DESTDIR}")
# Compare paths without doubled or trailing slashes (DESTDIR=/tmp/x/ would
# otherwise give /tmp/x//usr/local/bin/chartmaker).
string(REGEX REPLACE "/+" "/" destdir "${destdir}")
string(REGEX REPLACE "/$" "" destdir "${destdir}")

set(dirs "")
set(failed "")
foreach(f IN LISTS files)
  set(f "${destdir}${f}")
  if(IS_SYMLINK "${f}" OR EXISTS "${f}")
    if(IS_DIRECTORY "${f}" AND NOT IS_SYMLINK "${f}")
      list(APPEND failed "${f} (a directory, left alone)")
      continue()
    endif()
    file(REMOVE "${f}")
    if(IS_SYMLINK "${f}" OR EXISTS "${f}")
      list(APPEND failed "${f}")
      continue()
    endif()
    message(STATUS "Removed: ${f}")
  else()
    message(STATUS "Already gone: ${f}")
  endif()
  string(REGEX REPLACE "/+" "/" d "${f}")
  get_filename_component(d "${d}" DIRECTORY)
  list(APPEND dirs "${d}")
endforeach()

# rmdir removes a directory only when it is empty, so nothing that someone
# else put there can go with it.
function(remove_if_empty dir result)
  set(${result} FALSE PARENT_SCOPE)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    execute_process(COMMAND rmdir -- "${dir}" RESULT_VARIABLE rc
                    OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      message(STATUS "Removed empty directory: ${dir}")
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# True when path lies strictly inside root (root itself is never removed).
function(is_below path root result)
  string(LENGTH "${root}/" n)
  string(LENGTH "${path}" len)
  string(SUBSTRING "${path}" 0 ${n} head)
  if(root AND len GREATER n AND head STREQUAL "${root}/")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Removes dir and then each parent that is left empty, while they lie
# strictly inside root; gives the first directory it did not remove.
function(remove_empty_below dir root out)
  is_below("${dir}" "${root}" inside)
  while(inside)
    remove_if_empty("${dir}" gone)
    if(NOT gone)
      break()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
    is_below("${dir}" "${root}" inside)
  endwhile()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

list(REMOVE_DUPLICATES dirs)
foreach(d IN LISTS dirs)
  is_below("${d}" "${destdir}" staged)
  if(staged)
    remove_empty_below("${d}" "${destdir}" d)
  elseif(DOCDIR)
    # Our doc directory and its own subdirectories (docs/), nothing above.
    remove_empty_below("${d}" "${DOCDIR}" d)
    if(d STREQUAL DOCDIR)
      remove_if_empty("${d}" gone)
    endif()
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "Could not remove:\n  ${text}")
endif()
