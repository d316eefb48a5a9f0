# The discs of the disc-boot tests (run by tarvex_iso_image with ROOT, ELF,
# the path of a guest executable built here, and CASE):
#   boot     BOOT2 after a BOOT2 line without '=', TEST.ELF an executable
#   last     the BOOT2 line last, without a line end
#   nocnf    no SYSTEM.CNF
#   noboot2  only lines that aren't a BOOT2 value
#   missing  BOOT2 names a file the disc doesn't hold
#   notelf   TEST.ELF holds text
set(boot_line "BOOT2 = cdrom0:\\TEST.ELF;1")
if(CASE STREQUAL "boot")
  file(WRITE ${ROOT}/SYSTEM.CNF "BOOT2\r\n${boot_line}\r\nVER = 1.00\r\n")
elseif(CASE STREQUAL "last")
  file(WRITE ${ROOT}/SYSTEM.CNF "VER = 1.00\r\n${boot_line}")
elseif(CASE STREQUAL "noboot2")
  file(WRITE ${ROOT}/SYSTEM.CNF "VER = 1.00\r\nboot2 = cdrom0:\\TEST.ELF;1\r\nBOOT2 cdrom0:\\TEST.ELF;1\r\n")
elseif(CASE STREQUAL "missing")
  file(WRITE ${ROOT}/SYSTEM.CNF "BOOT2 = cdrom0:\\OTHER.ELF;1\r\n")
elseif(CASE STREQUAL "notelf")
  file(WRITE ${ROOT}/SYSTEM.CNF "${boot_line}\r\n")
endif()
if(CASE STREQUAL "notelf")
  file(WRITE ${ROOT}/TEST.ELF "not an executable\n")
else()
  file(COPY_FILE ${ELF} ${ROOT}/TEST.ELF)
endif()
file(WRITE ${ROOT}/DATA/FILE.BIN "data\n")
