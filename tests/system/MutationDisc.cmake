# A small disc for the mutated images: a file at the root, one in a
# directory, a directory of a few, and a file without extension.
file(WRITE ${ROOT}/SYSTEM.CNF "BOOT2 = cdrom0:\\TEST.ELF;1\r\n")
file(WRITE ${ROOT}/README "text\n")
file(WRITE ${ROOT}/DATA/FILE.BIN "0123456789abcdef0123456789abcdef\n")
foreach(i RANGE 0 19)
  file(WRITE ${ROOT}/DATA/SUB/F${i}.TXT "${i}\n")
endforeach()
