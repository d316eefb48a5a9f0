/*
 * Reads single bytes through a map with a plain region, a device handler and a write-only region,
 * and checks which of them answers. An address with nothing to read gives the filler 0xCC, and the
 * handler's call count shows whether the device was touched.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "mips/MemoryMap_LSBF.h"
#include "ui_win32/debugger/MemoryViewByte.h"

TEST(MemoryViewByteTest, BytesThroughTheReadMap)
{
	uint8_t memory[0x100];
	for(unsigned int i = 0; i < sizeof(memory); i++)
	{
		// Each of the 256 offsets gets its own value, so a read from a wrong offset shows: 0 holds
		// 0x5A, 0xFF holds 0xA5.
		memory[i] = static_cast<uint8_t>(i ^ 0x5A);
	}
	unsigned int handlerCalls = 0;
	uint32_t lastAddress = 0;
	CMemoryMap_LSBF map;
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, 0xFF, memory, 0);
	map.InsertHandlerRegion(
	    CMemoryMap::MAP_READ, 0x1000, 0x1FFF,
	    [&](uint32_t address, uint32_t)
	    {
		    handlerCalls++;
		    lastAddress = address;
		    return 0x1234U;
	    },
	    1);
	// Written only: the view reads the read map.
	uint8_t writeOnly[0x10] = {};
	map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0x3000, 0x300F, writeOnly, 0);

	EXPECT_EQ(0x5A, ReadMemoryViewByte(map, 0, true));
	EXPECT_EQ(0xFF ^ 0x5A, ReadMemoryViewByte(map, 0xFF, false));
	EXPECT_EQ(0xCC, ReadMemoryViewByte(map, 0x100, true));
	EXPECT_EQ(0xCC, ReadMemoryViewByte(map, 0x3000, true));
	EXPECT_EQ(0xCC, ReadMemoryViewByte(map, 0x2000000, true));

	// The low byte of the handler's 0x1234.
	EXPECT_EQ(0x34, ReadMemoryViewByte(map, 0x1003, true));
	EXPECT_EQ(1U, handlerCalls);
	EXPECT_EQ(0x1003U, lastAddress);
	// While the machine runs the device is left alone.
	EXPECT_EQ(0xCC, ReadMemoryViewByte(map, 0x1003, false));
	EXPECT_EQ(1U, handlerCalls);
}
