/*
 * Checks how CMemoryMap_LSBF finds a region, puts bytes together and reports writes. The tests
 * build a fresh map, insert regions under an access kind and a key, then read or write through the
 * map and compare the results with local arrays. Reads, writes and instruction fetches look in
 * separate region lists, so one array is inserted once per kind it should serve. Memory regions
 * point straight at the test's arrays, and stores are checked by looking at the array afterwards.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "mips/MemoryMap_LSBF.h"

namespace
{
	// A handler region that records its calls and answers with a pattern.
	struct Recorder
	{
		std::vector<std::pair<uint32_t, uint32_t>> calls;
		// The returned function holds a pointer to this Recorder, so the Recorder must stay in
		// place for as long as the map may call it.
		MEMORYMAPREGION::Handler Handler()
		{
			return [this](uint32_t address, uint32_t value)
			{
				calls.emplace_back(address, value);
				// Four different bytes show which part a narrow read keeps: a byte read gives
				// 0xD4, a halfword read 0xC3D4.
				return 0xA1B2C3D4;
			};
		}
	};
}

TEST(MemoryMapTest, LookupStopsAtTheFirstRegionInKeyOrderThatEndsAtOrAfterTheAddress)
{
	CMemoryMap_LSBF map;
	// Zeros here and 0x22 in the other array tell the two regions apart from each other and from
	// the unmapped value 0xCC.
	uint8_t low[0x100] = {};
	uint8_t high[0x100] = {};
	memset(high, 0x22, sizeof(high));
	// Key 0 covers 0x1000-0x10FF; key 1 holds 0x0000-0x00FF. Addresses
	// below 0x1000 stop at key 0 and are unmapped, even when key 1 has them.
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0x1000, 0x10FF, low, 0);
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0x0000, 0x00FF, high, 1);
	EXPECT_EQ(0xCC, map.GetByte(0x0010));
	EXPECT_EQ(nullptr, map.FindRegion(CMemoryMap::MAP_READ, 0x0010));
	EXPECT_EQ(0, map.GetByte(0x1010));
	// Past the first region's end, the second one is examined.
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0x2000, 0x20FF, high, 2);
	EXPECT_EQ(0x22, map.GetByte(0x2000));
	// 0x1800 lies past the ends of keys 0 and 1 and stops at key 2, which starts only at 0x2000.
	// 0x3000 lies past all three ends.
	EXPECT_EQ(0xCC, map.GetByte(0x1800));
	EXPECT_EQ(0xCC, map.GetByte(0x3000));
}

TEST(MemoryMapTest, RegionUnderTheSameKeyIsReplaced)
{
	CMemoryMap_LSBF map;
	uint8_t first[16] = {1};
	uint8_t second[16] = {2};
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0, 15, first, 3);
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0x100, 0x10F, second, 3);
	// The old range must be gone, not just hidden: address 0 would read 1 if the first region were
	// still there.
	EXPECT_EQ(0xCC, map.GetByte(0));
	EXPECT_EQ(2, map.GetByte(0x100));
}

TEST(MemoryMapTest, UnmappedReadsGiveCC)
{
	CMemoryMap_LSBF map;
	EXPECT_EQ(0xCC, map.GetByte(0x1234));
	EXPECT_EQ(0xCCCC, map.GetHalf(0x1234));
	EXPECT_EQ(0xCCCCCCCCU, map.GetWord(0x1234));
	EXPECT_EQ(0xCCCCCCCCU, map.GetInstruction(0x1234));
}

TEST(MemoryMapTest, MemoryRegionsAreLittleEndianAndNeedNoAlignment)
{
	CMemoryMap_LSBF map;
	uint8_t memory[16];
	for(int i = 0; i < 16; i++)
	{
		memory[i] = static_cast<uint8_t>(0x10 + i);
	}
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0x100, 0x10F, memory, 0);
	map.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0x100, 0x10F, memory, 0);
	map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0x100, 0x10F, memory, 0);
	EXPECT_EQ(0x13, map.GetByte(0x103));
	// An odd address: the bytes 0x11 and 0x12 combine with the lower address as the low byte.
	EXPECT_EQ(0x1211, map.GetHalf(0x101));
	EXPECT_EQ(0x16151413U, map.GetWord(0x103));
	EXPECT_EQ(0x13121110U, map.GetInstruction(0x100));
	// Lowest byte first, so 0xDD, 0xCC, 0xBB and 0xAA land at offsets 5 to 8.
	map.SetWord(0x105, 0xAABBCCDD);
	map.SetHalf(0x10A, 0xEEFF);
	map.SetByte(0x100, 0x99);
	const uint8_t expected[16] = {0x99, 0x11, 0x12, 0x13, 0x14, 0xDD, 0xCC, 0xBB,
	                              0xAA, 0x19, 0xFF, 0xEE, 0x1C, 0x1D, 0x1E, 0x1F};
	EXPECT_EQ(0, memcmp(expected, memory, 16));
}

TEST(MemoryMapTest, AccessesAcrossTheEndOfARegionStayInsideIt)
{
	CMemoryMap_LSBF map;
	uint8_t memory[8 + 4];
	memset(memory, 0x55, sizeof(memory));
	for(int i = 0; i < 8; i++)
	{
		memory[i] = static_cast<uint8_t>(i + 1);
	}
	// Only the first 8 bytes belong to the region; the guard bytes after it
	// must neither be read nor written.
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0x100, 0x107, memory, 0);
	map.InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0x100, 0x107, memory, 0);
	map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0x100, 0x107, memory, 0);
	// Offsets 6 and 7 supply 0x07 and 0x08; the two bytes past the end are filled with 0xCC.
	EXPECT_EQ(0xCCCC0807U, map.GetWord(0x106));
	EXPECT_EQ(0xCCCCCC08U, map.GetInstruction(0x107));
	EXPECT_EQ(0xCC08, map.GetHalf(0x107));
	// Stores 0xDD, 0xCC and 0xBB at offsets 5 to 7 and drops 0xAA. The halfword after it replaces
	// 0xBB with 0x22 and drops 0x11.
	map.SetWord(0x105, 0xAABBCCDD);
	map.SetHalf(0x107, 0x1122);
	const uint8_t expected[12] = {1, 2, 3, 4, 5, 0xDD, 0xCC, 0x22, 0x55, 0x55, 0x55, 0x55};
	EXPECT_EQ(0, memcmp(expected, memory, 12));
}

TEST(MemoryMapTest, RegionAtTheTopOfTheAddressSpace)
{
	CMemoryMap_LSBF map;
	uint8_t memory[4] = {1, 2, 3, 4};
	// The end address is inclusive, so a region can reach the last byte although its end plus one
	// does not fit in 32 bits.
	map.InsertMemoryRegion(CMemoryMap::MAP_READ, 0xFFFFFFFC, 0xFFFFFFFF, memory, 0);
	EXPECT_EQ(0x04030201U, map.GetWord(0xFFFFFFFC));
	EXPECT_EQ(0xCCCCCC04U, map.GetWord(0xFFFFFFFF));
}

TEST(MemoryMapTest, HandlerRegionsGetTheAddressAndValue)
{
	CMemoryMap_LSBF map;
	Recorder recorder;
	map.InsertHandlerRegion(CMemoryMap::MAP_READ, 0x1000, 0x1FFF, recorder.Handler(), 0);
	map.InsertHandlerRegion(CMemoryMap::MAP_WRITE, 0x1000, 0x1FFF, recorder.Handler(), 0);
	EXPECT_EQ(0xD4, map.GetByte(0x1001));
	EXPECT_EQ(0xC3D4, map.GetHalf(0x1002));
	EXPECT_EQ(0xA1B2C3D4U, map.GetWord(0x1004));
	map.SetByte(0x1008, 0xFE);
	map.SetHalf(0x100A, 0xBEEF);
	map.SetWord(0x100C, 0xDEADBEEF);
	// One call per access, with the full guest address rather than an offset into the region;
	// reads pass 0 as the value.
	std::vector<std::pair<uint32_t, uint32_t>> expected = {
	    {0x1001, 0}, {0x1002, 0}, {0x1004, 0}, {0x1008, 0xFE}, {0x100A, 0xBEEF}, {0x100C, 0xDEADBEEF},
	};
	EXPECT_EQ(expected, recorder.calls);
}

TEST(MemoryMapTest, InstructionsAreNeverFetchedFromAHandlerRegion)
{
	CMemoryMap_LSBF map;
	Recorder recorder;
	map.InsertHandlerRegion(CMemoryMap::MAP_INSTRUCTION, 0x1000, 0x1FFF, recorder.Handler(), 0);
	EXPECT_EQ(0xCCCCCCCCU, map.GetInstruction(0x1000));
	EXPECT_TRUE(recorder.calls.empty());
}

TEST(MemoryMapTest, UnmappedWritesArePrintedAndNotNotified)
{
	CMemoryMap_LSBF map;
	std::vector<uint32_t> notified;
	map.SetWriteNotifyHandler([&](uint32_t address) { notified.push_back(address); });
	testing::internal::CaptureStdout();
	map.SetByte(0x12345678, 0x9A);
	map.SetHalf(0x00000002, 0x0BCD);
	map.SetWord(0xFFFFFFFC, 0x00000001);
	fflush(stdout);
	// Byte and halfword values print as four hex digits, word values as eight.
	EXPECT_EQ("MemoryMap: Wrote to unmapped memory (0x12345678, 0x009A).\r\n"
	          "MemoryMap: Wrote to unmapped memory (0x00000002, 0x0BCD).\r\n"
	          "MemoryMap: Wrote to unmapped memory (0xFFFFFFFC, 0x00000001).\r\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_TRUE(notified.empty());
}

TEST(MemoryMapTest, MappedWritesAreNotifiedAfterTheStore)
{
	CMemoryMap_LSBF map;
	uint8_t memory[16] = {};
	Recorder recorder;
	map.InsertMemoryRegion(CMemoryMap::MAP_WRITE, 0x0, 0xF, memory, 0);
	map.InsertHandlerRegion(CMemoryMap::MAP_WRITE, 0x1000, 0x1FFF, recorder.Handler(), 1);
	std::vector<std::pair<uint32_t, uint8_t>> notified;
	// Reading the array inside the callback proves the order: a notification sent before the store
	// would still see 0. The mask folds 0x1000 to index 0, which no store touches.
	map.SetWriteNotifyHandler([&](uint32_t address) { notified.emplace_back(address, memory[address & 0xF]); });
	map.SetByte(0x1, 0x11);
	map.SetHalf(0x2, 0x2222);
	map.SetWord(0x4, 0x44444444);
	map.SetWord(0x1000, 5);
	std::vector<std::pair<uint32_t, uint8_t>> expected = {{0x1, 0x11}, {0x2, 0x22}, {0x4, 0x44}, {0x1000, 0}};
	EXPECT_EQ(expected, notified);
}
