# Helpers shared by the install checks (included by cmake -P scripts).

# Fails with the paths that are missing and those that are extra.
function(expect_same_paths what expected actual)
  list(SORT expected)
  list(SORT actual)
  if(NOT expected STREQUAL actual)
    set(missing ${expected})
    set(extra ${actual})
    if(actual)
      list(REMOVE_ITEM missing ${actual})
    endif()
    if(expected)
      list(REMOVE_ITEM extra ${expected})
    endif()
    list(JOIN missing "\n    " m)
    list(JOIN extra "\n    " e)
    message(FATAL_ERROR "${what} differ from the expected list\n"
                        "  missing:\n    ${m}\n  extra:\n    ${e}")
  endif()
endfunction()

# Regular files (and symlinks) below root, relative to it.
function(files_below root out)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Everything below root, directories included, relative to it.
function(entries_below root out)
  file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# install_manifest.txt of the build tree belongs to the user's own
# `make install`; a check that installs elsewhere keeps it aside meanwhile.
function(keep_manifest_aside build)
  set(m "${build}/install_manifest.txt")
  if(EXISTS "${m}.kept-by-install-test")
    # A previous check was killed before it could put the file back.
    file(RENAME "${m}.kept-by-install-test" "${m}")
  endif()
  if(EXISTS "${m}")
    file(RENAME "${m}" "${m}.kept-by-install-test")
  endif()
endfunction()

function(restore_manifest build)
  set(m "${build}/install_manifest.txt")
  if(EXISTS "${m}.kept-by-install-test")
    file(RENAME "${m}.kept-by-install-test" "${m}")
  else()
    file(REMOVE "${m}")
  endif()
endfunction()
