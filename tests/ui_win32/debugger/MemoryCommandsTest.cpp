/*
 * Checks the memory search and the jal assembler on RAM images. The search test joins the pieces
 * given to the output callback and compares the whole string, so the header, the order and the
 * line ends all count. The jal tests pin down the encoding by itself first, then the offsets
 * accepted together with the writes into a machine's RAM, where a refused offset must leave the
 * word as it was.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "tests/ps2/MachineTestSupport.h"
#include "ui_win32/debugger/MemoryCommands.h"

namespace
{
	std::string FindValue(const std::vector<uint8_t>& memory, uint32_t value)
	{
		std::string output;
		MemoryCommands::FindValue(memory.data(), static_cast<uint32_t>(memory.size()), value,
		                          [&](const char* line) { output += line; });
		return output;
	}
}

TEST(MemoryCommandsTest, FindValueListsEveryAlignedMatchAfterTheHeader)
{
	std::vector<uint8_t> ram(PS2::EE_RAM_SIZE, 0);
	MachineTestSupport::WriteWord(ram.data(), 0x100, 0x12345678);
	// The last aligned word of the 32 MB: a search that stops one word early would miss it.
	MachineTestSupport::WriteWord(ram.data(), 0x1FFFFFC, 0x12345678);
	// Unaligned, and only the low half: no match.
	MachineTestSupport::WriteWord(ram.data(), 0x202, 0x12345678);
	MachineTestSupport::WriteWord(ram.data(), 0x300, 0x5678);
	EXPECT_EQ("Search results for 0x12345678\r\n"
	          "-----------------------------\r\n"
	          "0x00000100\r\n"
	          "0x01FFFFFC\r\n",
	          FindValue(ram, 0x12345678));
	// Nothing found: the header alone.
	EXPECT_EQ("Search results for 0x0000ABCD\r\n"
	          "-----------------------------\r\n",
	          FindValue(ram, 0xABCD));
	// 0 ends the command before any output, though every other word is 0.
	EXPECT_EQ("", FindValue(ram, 0));
	// The rule is as long as the heading: 19 characters of text and 10 for the 0x number.
	EXPECT_EQ(29U, std::string("-----------------------------").size());
}

TEST(MemoryCommandsTest, JalWordTakesTheTargetsWordAddress)
{
	const struct
	{
		uint32_t target;
		// Opcode 3 fills the top six bits (0x0C000000) and the target's word address the 26 below:
		// 0x0FFFFFFC >> 2 = 0x03FFFFFF sets that whole field.
		uint32_t word;
	} cases[] = {
	    // 0x00100010 >> 2 = 0x00040004.
	    {0x00100010, 0x0C040004},
	    // kseg0: the top bits fall out of the 26-bit field.
	    {0x80100010, 0x0C040004},
	    {0x00000000, 0x0C000000},
	    {0x0FFFFFFC, 0x0FFFFFFF},
	    // The low two bits are dropped.
	    {0x00100013, 0x0C040004},
	};
	for(const auto& c : cases)
	{
		EXPECT_EQ(c.word, MemoryCommands::EncodeJal(c.target)) << std::hex << c.target;
	}
}

TEST(MemoryCommandsTest, JalGoesOnlyToWordsInsideEeRam)
{
	const struct
	{
		uint32_t offset;
		bool valid;
	} cases[] = {
	    {0x0, true},        {0x1000, true},  {0x1FFFFFC, true}, {0x1FFFFFD, false},
	    {0x2000000, false}, {0x1002, false}, {0x1001, false},   {0xFFFFFFFC, false},
	};
	auto machine = MachineTestSupport::MakeMachine();
	uint8_t* ram = machine->GetRam();
	for(const auto& c : cases)
	{
		EXPECT_EQ(c.valid, MemoryCommands::IsValidJalOffset(c.offset)) << std::hex << c.offset;
		// Rounded down to a word and capped at the last one, so that a refused offset also has a
		// word to watch: 0x1002 watches 0x1000, 0xFFFFFFFC watches 0x1FFFFFC.
		const uint32_t aligned = std::min<uint32_t>(c.offset & ~3U, 0x1FFFFFC);
		// Written anew in each round because offsets share words: the jal from 0x1000 would
		// otherwise still be there when 0x1002 is checked.
		MachineTestSupport::WriteWord(ram, aligned, 0xA5A5A5A5);
		EXPECT_EQ(c.valid, MemoryCommands::AssembleJal(*machine, 0x00100010, c.offset));
		EXPECT_EQ(c.valid ? 0x0C040004U : 0xA5A5A5A5U, MachineTestSupport::ReadWord(ram, aligned))
		    << std::hex << c.offset;
	}
	// The written word is all that changed around it.
	MachineTestSupport::WriteWord(ram, 0xFFC, 0x11111111);
	MachineTestSupport::WriteWord(ram, 0x1004, 0x22222222);
	EXPECT_TRUE(MemoryCommands::AssembleJal(*machine, 0x80100010, 0x1000));
	EXPECT_EQ(0x11111111U, MachineTestSupport::ReadWord(ram, 0xFFC));
	EXPECT_EQ(0x0C040004U, MachineTestSupport::ReadWord(ram, 0x1000));
	EXPECT_EQ(0x22222222U, MachineTestSupport::ReadWord(ram, 0x1004));
}
