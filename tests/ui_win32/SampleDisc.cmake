# A disc that boots the sample program.
file(WRITE ${ROOT}/SYSTEM.CNF "BOOT2 = cdrom0:\\SAMPLE.ELF;1\r\n")
configure_file(${SAMPLE_ELF} ${ROOT}/SAMPLE.ELF COPYONLY)
