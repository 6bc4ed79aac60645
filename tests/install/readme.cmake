# The README stays short enough to read at once: at most 8000 bytes.
#   -DREADME=
file(SIZE "${README}" size)
if(size GREATER 8000)
  message(FATAL_ERROR "${README} is ${size} bytes, more than 8000")
endif()
