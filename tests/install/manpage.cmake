# The installed man page: man reports no warnings while formatting it, the
# text names the program and its version, no placeholder of the template
# is left, FILES names the Unifont file the program reads (when it reads
# one), and the NAME line is one that whatis databases can index.
#   -DPAGE= -DVERSION= -DUNIFONT=file|builtin -DUNIFONT_HEX=
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
    man --warnings -E UTF-8 -l "${PAGE}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "man --warnings: status ${rc}\n${err}")
endif()
foreach(want "chartmaker ${VERSION}" "SYNOPSIS" "--save DIR" "--no-window"
             "EXIT STATUS" "DIR/pie.png" "DIR/bar.png" "--format LIST" "DIR/pie.svg"
             "DIR/pie.svg, DIR/bar.svg" "-o FILE, --output=FILE" "out/fruit-pie.png")
  string(FIND "${out}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the formatted page lacks [${want}]:\n${out}")
  endif()
endforeach()

if(out MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "a placeholder is left in the page: ${CMAKE_MATCH_0}")
endif()
string(FIND "${out}" "\nFILES\n" files_at)
string(SUBSTRING "${out}" ${files_at} -1 files)
if(UNIFONT STREQUAL "file")
  string(FIND "${files}" "${UNIFONT_HEX}" at)
  if(at LESS 0 OR NOT files MATCHES "opened[ \n]+when[ \n]+a[ \n]+text")
    message(FATAL_ERROR "FILES does not say when ${UNIFONT_HEX} is read:\n${files}")
  endif()
elseif(NOT files MATCHES "reads[ \n]+no[ \n]+files")
  message(FATAL_ERROR "FILES does not say that no file is read:\n${files}")
endif()

execute_process(COMMAND lexgrog "${PAGE}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "chartmaker - ")
  message(FATAL_ERROR "lexgrog cannot read the NAME line (${rc}): ${out}${err}")
endif()
