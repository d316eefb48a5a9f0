#pragma once

#include <cstdint>

class CMemoryMap;

// One byte of a CPU's address space as the memory view shows it: through
// the read map, 0xCC where nothing is mapped. A device's read handler may
// change the device (a FIFO pops), and it runs on the emulation thread's
// data: it is only called when deviceReads says so (the machine is
// paused); otherwise such bytes show 0xCC too.
uint8_t ReadMemoryViewByte(CMemoryMap& memoryMap, uint32_t address, bool deviceReads);
