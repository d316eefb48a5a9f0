# The files of the disc the reader's tests open (run by tarvex_iso_image
# with ROOT, the disc's root folder).
file(WRITE ${ROOT}/SYSTEM.CNF "BOOT2 = cdrom0:\\TEST.ELF;1\r\nVER = 1.00\r\n")
# A name without extension: the disc holds it as "README.;1".
file(WRITE ${ROOT}/README "no extension\n")

# 1,200 numbered lines of 5 bytes: 6,000 bytes over three sectors.
set(lines "")
foreach(i RANGE 0 1199)
  string(LENGTH "${i}" digits)
  math(EXPR padding "4 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  string(APPEND lines "${zeros}${i}\n")
endforeach()
file(WRITE ${ROOT}/DATA/FILE.BIN "${lines}")
file(WRITE ${ROOT}/DATA/SUB/DEEP.TXT "deep\n")
# A file named like a directory elsewhere on the disc.
file(WRITE ${ROOT}/DATA/SUB/DATA "not a directory\n")

# 60 files whose records (with their system-use bytes) take several sectors
# of their directory.
foreach(i RANGE 0 59)
  string(LENGTH "${i}" digits)
  if(digits EQUAL 1)
    set(i "0${i}")
  endif()
  file(WRITE ${ROOT}/MANY/F${i}.TXT "file ${i}\n")
endforeach()
