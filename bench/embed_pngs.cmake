# Writes the headless run's two PNGs as C arrays for floor_bytes.c:
#   cmake -DPROGRAM=chartmaker -DDIR=work -DOUT=floor_bytes.h -P embed_pngs.cmake
# The charts are the program's own output for the typical run, so the floor
# writes exactly the bytes the program writes.
file(REMOVE_RECURSE ${DIR})
execute_process(
  COMMAND ${PROGRAM} --no-window --save ${DIR}
  INPUT_FILE ${INPUT}
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${status})")
endif()
set(text "/* Generated from ${PROGRAM}'s typical run. */\n")
foreach(name pie bar)
  file(READ ${DIR}/${name}.png hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND text "static const unsigned char ${name}_png[] = {\n${bytes}\n};\n")
endforeach()
file(WRITE ${OUT} "${text}")
