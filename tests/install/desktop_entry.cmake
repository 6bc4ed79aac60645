# The installed desktop entry: desktop-file-validate finds nothing to say
# (no error, no warning), the entry starts the program in a terminal, where
# its dialogue runs, and its icon is installed.
#   -DVALIDATE= -DENTRY=
execute_process(COMMAND ${VALIDATE} "${ENTRY}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate (${rc}):\n${out}${err}")
endif()
file(STRINGS "${ENTRY}" lines)
foreach(want "Type=Application" "Exec=chartmaker" "Terminal=true" "Icon=chartmaker")
  list(FIND lines "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the entry lacks ${want}:\n${lines}")
  endif()
endforeach()
# The icon it names, where the icon theme looks for it.
get_filename_component(share "${ENTRY}/../.." ABSOLUTE)
if(NOT EXISTS "${share}/icons/hicolor/scalable/apps/chartmaker.svg")
  message(FATAL_ERROR "no icon chartmaker in ${share}/icons/hicolor")
endif()
