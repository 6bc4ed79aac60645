# Runs the installed binary away from the source and build trees: --version,
# then the typical dialogue piped in with --no-window --save.
#   -DBIN= -DVERSION= -DINPUT= -DWORK=
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${BIN}" --version WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "chartmaker ${VERSION}\n")
  message(FATAL_ERROR "--version: status ${rc}, stdout [${out}], stderr [${err}]; "
                      "expected status 0 and [chartmaker ${VERSION}]")
endif()

# DIR does not exist yet: the program creates it.
set(dir "${WORK}/charts")
execute_process(COMMAND "${BIN}" --no-window --save "${dir}"
                WORKING_DIRECTORY "${WORK}" INPUT_FILE "${INPUT}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "typical run: status ${rc}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out MATCHES "^Title of chart\\?\\.\\.\\.\n" OR NOT out MATCHES "\n3\\)\\.\\.\\.")
  message(FATAL_ERROR "typical run: the dialogue is not on stdout:\n${out}")
endif()

# Each file must be a 640x480 PNG: signature, then the IHDR chunk.
foreach(name pie.png bar.png)
  set(png "${dir}/${name}")
  if(NOT EXISTS "${png}")
    message(FATAL_ERROR "typical run wrote no ${png}\nstderr: ${err}")
  endif()
  file(READ "${png}" head LIMIT 24 HEX)
  # signature, IHDR length and type, width 640, height 480
  set(want "89504e470d0a1a0a" "0000000d49484452" "00000280" "000001e0")
  string(JOIN "" want ${want})
  if(NOT head STREQUAL want)
    message(FATAL_ERROR "${png} does not start as a 640x480 PNG: ${head}")
  endif()
endforeach()
