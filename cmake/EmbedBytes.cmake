# Writes the bytes of INPUT as a C++ array NAME, with NAME_SIZE, into the
# header OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n\t" bytes "${bytes}")
file(WRITE ${OUTPUT} "#pragma once\n#include <cstddef>\n#include <cstdint>\nstatic const uint8_t ${NAME}[] = {\n\t${bytes}\n};\nstatic const size_t ${NAME}_SIZE = ${size};\n")
