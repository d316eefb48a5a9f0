# The disc of the read benchmarks: one file of 17,367,040 bytes of text.
string(REPEAT "The quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuv\n" 16 line)
string(REPEAT "${line}" 10240 block)
file(WRITE ${ROOT}/DATA/BIG.BIN "${block}")
