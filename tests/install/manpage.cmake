# The installed man page: man reports no warnings while formatting it, the
# text names the program and its version, and the NAME line is one that
# whatis databases can index.
#   -DPAGE= -DVERSION=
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

execute_process(COMMAND lexgrog "${PAGE}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "chartmaker - ")
  message(FATAL_ERROR "lexgrog cannot read the NAME line (${rc}): ${out}${err}")
endif()
