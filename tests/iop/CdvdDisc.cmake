# The disc of the disc modules' tests (run by tarvex_iso_image with ROOT,
# the disc's root folder): a SYSTEM.CNF and 200 sectors of data, each filled
# with its own number, so that every sector from about 30 to 220 differs
# from its neighbours.
file(WRITE ${ROOT}/SYSTEM.CNF "BOOT2 = cdrom0:\\SLUS_000.01;1\r\nVER = 1.00\r\n")

set(data "")
foreach(i RANGE 0 199)
  string(LENGTH "${i}" digits)
  math(EXPR padding "4 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  # 16 bytes a unit, 128 units a sector.
  string(REPEAT "sector ${zeros}${i} ---\n" 128 block)
  string(APPEND data "${block}")
endforeach()
file(WRITE ${ROOT}/DATA/STREAM.BIN "${data}")
