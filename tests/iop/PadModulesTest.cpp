/*
 * Checks the emulated IOP pad, socket and sound modules through what they write to EE RAM and what
 * their SIF servers answer. Most tests build a module on the fixture's recording SIF manager,
 * which keeps the registered servers, then reach it by server id through Call or directly through
 * the listener interface. The usual pattern is to copy RAM, patch the copy with the expected
 * bytes, act, and compare the whole of RAM, so a stray write fails as surely as a missing one. Two
 * tests run a whole kernel machine instead, and the last two send module state through a zip
 * archive.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "iop/SifModule.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/DbcMan320.h"
#include "iop/modules/LibSd.h"
#include "iop/modules/PadMan.h"
#include "iop/modules/SifMan.h"
#include "tests/iop/IopKernelMachine.h"
#include "tests/iop/RecordingSifMan.h"

using PS2::CControllerInfo;
using IopTestSupport::CRecordingSifMan;

namespace
{
	const uint32_t EE_RAM_SIZE = 0x2000000;
	const uint32_t PAD_AREA = 0x001F0000;
	const uint32_t ANSWER_WORDS = 32;
	// A pattern that differs from the values the tests expect in answers, so that a word a server
	// set to 0 can be told from one it left alone.
	const uint32_t UNTOUCHED = 0xCCCCCCCC;

	class PadModulesTest : public ::testing::Test
	{
	protected:
		PadModulesTest()
		    : m_ram(EE_RAM_SIZE)
		{
		}

		// The request and answer lie outside EE RAM, so that RAM shows only
		// what the modules write there.
		std::vector<uint32_t> Call(uint32_t serverId, uint32_t method, std::vector<uint32_t> request,
		                           uint32_t answerSize = ANSWER_WORDS * 4)
		{
			// The lookup goes through what modules registered, so the module under test has to be
			// constructed before the first Call.
			CSifModule* server = m_sifMan.Find(serverId);
			// An EXPECT rather than an ASSERT, because gtest's ASSERT macros return without a
			// value and can't be used in a function that returns one. Hence the second null test
			// below.
			EXPECT_NE(nullptr, server) << std::hex << serverId;
			std::vector<uint32_t> answer(ANSWER_WORDS, UNTOUCHED);
			// Pads short requests with zeros up to the size passed to Invoke, so tests list just
			// the leading words that matter.
			request.resize(ANSWER_WORDS, 0);
			if(server != nullptr)
			{
				// answerSize is only what the server is told. The buffer keeps its 32 words, so a
				// write past a smaller stated size shows up in the returned vector.
				EXPECT_TRUE(
				    server->Invoke(method, request.data(), ANSWER_WORDS * 4, answer.data(), answerSize, m_ram.data()));
			}
			return answer;
		}

		uint8_t Byte(uint32_t address) const
		{
			return m_ram[address];
		}

		uint32_t Word(uint32_t address) const
		{
			uint32_t value = 0;
			// Copies in host byte order, so the byte offsets used in the tests agree with it on a
			// little-endian host. The address isn't range checked.
			memcpy(&value, m_ram.data() + address, 4);
			return value;
		}

		// Takes the memory as a parameter because tests patch their expected copy with it, not
		// m_ram.
		void SetWord(std::vector<uint8_t>& memory, uint32_t address, uint32_t value)
		{
			memcpy(memory.data() + address, &value, 4);
		}

		// RAM is what it was but for the listed bytes.
		void ExpectRam(const std::vector<uint8_t>& expected) const
		{
			// The three-iterator std::mismatch below reads as many bytes from m_ram as expected
			// holds, so the sizes must agree first.
			ASSERT_EQ(expected.size(), m_ram.size());
			auto mismatch = std::mismatch(expected.begin(), expected.end(), m_ram.begin());
			size_t index = static_cast<size_t>(mismatch.first - expected.begin());
			// With no difference, mismatch stops at the end and the index equals the size.
			// Comparing that number reports a single address instead of two 32 MB vectors.
			EXPECT_EQ(expected.size(), index) << "first difference at 0x" << std::hex << index;
		}

		void Press(CPadListener& listener, CControllerInfo::BUTTON button, bool pressed, unsigned int pad = 0)
		{
			listener.SetButtonState(pad, button, pressed, m_ram.data());
		}

		// Modules built in a test body are locals, so they are destroyed before this manager and
		// the RAM, which belong to the fixture.
		CRecordingSifMan m_sifMan;
		std::vector<uint8_t> m_ram;
	};

	struct BUTTON_BIT
	{
		CControllerInfo::BUTTON button;
		uint16_t bit;
	};

	// Masks in a 16-bit word where a set bit means released: with nothing pressed it is 0xFFFF,
	// and cross alone gives 0xFFFF & ~0x0040 = 0xFFBF. The masks 0x0200 and 0x0400 have no entry.
	const BUTTON_BIT BUTTON_BITS[] = {
	    {CControllerInfo::DPAD_UP, 0x1000},   {CControllerInfo::DPAD_DOWN, 0x4000},
	    {CControllerInfo::DPAD_LEFT, 0x8000}, {CControllerInfo::DPAD_RIGHT, 0x2000},
	    {CControllerInfo::SELECT, 0x0100},    {CControllerInfo::START, 0x0800},
	    {CControllerInfo::SQUARE, 0x0080},    {CControllerInfo::TRIANGLE, 0x0010},
	    {CControllerInfo::CIRCLE, 0x0020},    {CControllerInfo::CROSS, 0x0040},
	    {CControllerInfo::L1, 0x0004},        {CControllerInfo::L2, 0x0001},
	    {CControllerInfo::R1, 0x0008},        {CControllerInfo::R2, 0x0002},
	};
}

TEST_F(PadModulesTest, TheKernelsResetRegistersTheServersInModuleOrder)
{
	CIopKernelMachine machine;
	auto sifMan = new CRecordingSifMan();
	machine.bios->Reset(sifMan);
	std::vector<uint32_t> ids;
	// The recorder keeps entries in the order they were registered, so the comparison below fails
	// on a changed order as well as on a missing or extra id.
	for(const auto& entry : sifMan->registered)
	{
		ids.push_back(entry.first);
	}
	// sysmem's server comes first, with its module, then loadcore's,
	// fileio's and cdvdfsv's five, libsd's, mcserv's, then the pad modules'.
	EXPECT_EQ((std::vector<uint32_t>{0x80000003, 0x80000006, 0x80000001, 0x80000592, 0x80000593, 0x80000595, 0x80000597,
	                                 0x8000059C, 0x80000701, 0x80000400, 0x80000900, 0x80001300, 0x80000100, 0x80000101,
	                                 0x8000010F, 0x0000011F}),
	          ids);
	// One handler serves padman's four ids.
	EXPECT_EQ(sifMan->Find(0x80000100), sifMan->Find(0x11F));
	EXPECT_EQ(sifMan, machine.bios->GetSifman());
	EXPECT_EQ(machine.bios->FindModule("dbcman"), machine.bios->GetDbcman());
	EXPECT_EQ(machine.bios->FindModule("padman"), machine.bios->GetPadman());
	for(const char* name : {"padman", "dbcman", "dbcman320", "libsd"})
	{
		Iop::CModule* module = machine.bios->FindModule(name);
		ASSERT_NE(nullptr, module) << name;
		try
		{
			// Function 4 must throw. A normal return reaches ADD_FAILURE, and an exception of an
			// unrelated type passes the catch and fails the test through gtest.
			module->Invoke(machine.subSystem->m_cpu, 4);
			ADD_FAILURE() << name;
		}
		catch(const std::runtime_error& error)
		{
			EXPECT_STREQ("Not implemented.", error.what());
		}
	}
}

// Button and axis changes need a pad area, and a request to open port 1 doesn't supply one. In the
// request, word 0 is the command, word 1 the port and word 4 the area's address.
TEST_F(PadModulesTest, NothingIsWrittenBeforeAnOpenOfPortZero)
{
	Iop::CPadMan padman(m_sifMan);
	std::vector<uint8_t> before = m_ram;
	Press(padman, CControllerInfo::CROSS, true);
	padman.SetAxisState(0, CControllerInfo::ANALOG_LEFT_X, 0x12, m_ram.data());
	ExpectRam(before);

	// Port 1's area is port 0's: there is none yet.
	auto answer = Call(0x80000100, 0, {1, 1, 0, 0, PAD_AREA});
	// The open of port 1 still answers 1 in word 3, so the answer alone doesn't tell whether an
	// area was taken. The address staying 0 does.
	EXPECT_EQ(1U, answer[3]);
	EXPECT_EQ(0U, padman.GetPadDataAddress());
	Press(padman, CControllerInfo::CROSS, true);
	ExpectRam(before);
}

TEST_F(PadModulesTest, OpenInitialisesBothRecordsOfEitherLayout)
{
	// Offsets count from the start of the pad area, so those of the second, live record are
	// written as record size plus field offset. The three lists differ in the width of the value.
	struct CASE
	{
		bool exex;
		uint32_t recordSize;
		std::vector<std::pair<uint32_t, uint32_t>> words;
		std::vector<std::pair<uint32_t, uint8_t>> bytes;
		std::vector<std::pair<uint32_t, uint16_t>> halves;
	};
	const CASE cases[] = {
	    // PADDATA: index at 0, A B C at 4-6, word B at 40, data from 8.
	    {false,
	     64,
	     {{0, 0}, {40, 32}, {64 + 0, 1}, {64 + 40, 32}},
	     {{4, 6},
	      {6, 1},
	      {12, 0x7F},
	      {13, 0x7F},
	      {14, 0x7F},
	      {15, 0x7F},
	      {64 + 4, 6},
	      {64 + 6, 1},
	      {64 + 12, 0x7F},
	      {64 + 13, 0x7F},
	      {64 + 14, 0x7F},
	      {64 + 15, 0x7F}},
	     {}},
	    // PADDATAEXEX: data from 0, index at 88, word B at 96, A B C at
	    // 112-114; the live record also gets D, E, F and its table entry.
	    {true,
	     128,
	     {{88, 0}, {96, 32}, {128 + 88, 1}, {128 + 96, 32}},
	     {{112, 6},
	      {114, 1},
	      {4, 0x7F},
	      {5, 0x7F},
	      {6, 0x7F},
	      {7, 0x7F},
	      {128 + 112, 6},
	      {128 + 114, 1},
	      {128 + 4, 0x7F},
	      {128 + 5, 0x7F},
	      {128 + 6, 0x7F},
	      {128 + 7, 0x7F},
	      {128 + 101, 0x70},
	      {128 + 104, 4}},
	     {{128 + 80, 7}}},
	};
	for(const CASE& test : cases)
	{
		// Both cases share one RAM, so the first one's records are wiped before the second starts.
		std::fill(m_ram.begin(), m_ram.end(), 0);
		// The previous round's padman is gone by now, and its entries must not be found in place
		// of those of the new one.
		m_sifMan.registered.clear();
		Iop::CPadMan padman(m_sifMan);
		// Fields the open leaves as they are keep a mark; those it sets to
		// 0 must lose it.
		memset(m_ram.data() + PAD_AREA, 0xA5, 2 * test.recordSize);
		std::vector<uint8_t> expected = m_ram;
		for(const auto& word : test.words)
		{
			SetWord(expected, PAD_AREA + word.first, word.second);
		}
		for(const auto& byte : test.bytes)
		{
			expected[PAD_AREA + byte.first] = byte.second;
		}
		for(const auto& half : test.halves)
		{
			expected[PAD_AREA + half.first] = static_cast<uint8_t>(half.second);
			// The high byte matters too: for the value 7 it is 0, which has to replace the 0xA5
			// mark at offset 128 + 81.
			expected[PAD_AREA + half.first + 1] = static_cast<uint8_t>(half.second >> 8);
		}
		// Byte B (5 or 113) is 0 in both records, and so is E (105) in the
		// live record of the longer layout.
		uint32_t byteB = test.exex ? 113 : 5;
		expected[PAD_AREA + byteB] = 0;
		expected[PAD_AREA + test.recordSize + byteB] = 0;
		if(test.exex)
		{
			expected[PAD_AREA + 128 + 105] = 0;
			// Command 16 selects the longer layout and has to come before the open, which writes
			// its records in the layout selected at that moment.
			EXPECT_EQ(1U, Call(0x8000010F, 0, {16})[3]);
			EXPECT_EQ(1U, padman.GetPadDataType());
		}
		EXPECT_EQ(1U, Call(0x80000101, 0, {1, 0, 0, 0, PAD_AREA})[3]);
		ExpectRam(expected);
	}
}

// Runs over both layouts. The open is sent with 0x80000100 in request word 0, where other tests
// send 1, and has the same effect.
TEST_F(PadModulesTest, ButtonsClearTheirBitInTheLiveRecordWhilePressed)
{
	for(bool exex : {false, true})
	{
		std::fill(m_ram.begin(), m_ram.end(), 0);
		m_sifMan.registered.clear();
		Iop::CPadMan padman(m_sifMan);
		if(exex)
		{
			Call(0x80000100, 0, {16});
		}
		// The uncached alias of the area is the area.
		Call(0x80000100, 0, {0x80000100, 0, 0, 0, 0x20000000 | PAD_AREA});
		// The live record is the second one. Its data bytes start at 0x1F0048 in the short layout
		// (64 + 8) and at 0x1F0080 in the long one (128 + 0).
		uint32_t data = exex ? PAD_AREA + 128 : PAD_AREA + 64 + 8;
		uint32_t byteB = exex ? PAD_AREA + 128 + 113 : PAD_AREA + 64 + 5;
		// The open doesn't set data bytes 2 and 3, and zeros there would read as all buttons held.
		// Starting from 0xFF makes the cleared bit visible.
		m_ram[data + 2] = 0xFF;
		m_ram[data + 3] = 0xFF;
		// A mark that a button change must replace with 0. It is put back at the end of each
		// round, since the press has erased it.
		m_ram[byteB] = 0x33;
		for(const BUTTON_BIT& entry : BUTTON_BITS)
		{
			std::vector<uint8_t> expected = m_ram;
			// The high byte goes first: up gives 0xEFFF, so byte 2 becomes 0xEF and byte 3 stays
			// 0xFF, while cross gives 0xFF and 0xBF.
			uint16_t word = static_cast<uint16_t>(0xFFFF & ~entry.bit);
			expected[data + 0] = 0;
			expected[data + 1] = 0x70;
			expected[data + 2] = static_cast<uint8_t>(word >> 8);
			expected[data + 3] = static_cast<uint8_t>(word);
			expected[byteB] = 0;
			// Any pad's changes reach the one record.
			Press(padman, entry.button, true, 1);
			ExpectRam(expected);
			// The release comes from pad 0 although pad 1 made the press, and it still sets the
			// bit again.
			expected[data + 2] = 0xFF;
			expected[data + 3] = 0xFF;
			Press(padman, entry.button, false);
			ExpectRam(expected);
			m_ram[byteB] = 0x33;
		}
		// The case the pad library checks: cross is 0x40 of data byte 3.
		Press(padman, CControllerInfo::CROSS, true);
		EXPECT_EQ(0xBF, Byte(exex ? PAD_AREA + 128 + 3 : PAD_AREA + 64 + 8 + 3));
	}
}

TEST_F(PadModulesTest, AxesLandInTheirDataBytes)
{
	const std::pair<CControllerInfo::BUTTON, uint32_t> axes[] = {
	    {CControllerInfo::ANALOG_LEFT_X, 6},
	    {CControllerInfo::ANALOG_LEFT_Y, 7},
	    {CControllerInfo::ANALOG_RIGHT_X, 4},
	    {CControllerInfo::ANALOG_RIGHT_Y, 5},
	};
	Iop::CPadMan padman(m_sifMan);
	Call(0x80000100, 0, {1, 0, 0, 0, PAD_AREA});
	uint32_t data = PAD_AREA + 64 + 8;
	// The values run 0x10, 0x31, 0x52, 0x73. They differ from each other and from the centre value
	// 0x7F that the open writes, so an axis landing in the wrong byte can't pass.
	uint8_t value = 0x10;
	for(const auto& axis : axes)
	{
		std::vector<uint8_t> expected = m_ram;
		expected[data + axis.second] = value;
		// An axis change also writes 0x70 to data byte 1, just as a button change does. The open
		// had left that byte at 0.
		expected[data + 1] = 0x70;
		padman.SetAxisState(0, axis.first, value, m_ram.data());
		ExpectRam(expected);
		value += 0x21;
	}
}

TEST_F(PadModulesTest, CommandsAnswerInTheirWords)
{
	struct CASE
	{
		uint32_t command;
		uint32_t word;
		uint32_t value;
	};
	// Each row gives a command, the index of the answer word it sets and the value. The comparison
	// covers all 32 words, so the others must keep their pattern.
	const CASE cases[] = {{8, 5, 1}, {16, 3, 1}, {18, 3, 0x400}};
	Iop::CPadMan padman(m_sifMan);
	for(const CASE& test : cases)
	{
		// The RPC number doesn't matter: the command is request word 0.
		std::vector<uint32_t> expected(ANSWER_WORDS, UNTOUCHED);
		expected[test.word] = test.value;
		EXPECT_EQ(expected, Call(0x11F, 0x1234, {test.command})) << test.command;
	}
	// Command 2 is accepted, as Invoke returns true, but sets no answer word. In the call after
	// it, the stated size is 8 bytes while word 3 starts at byte 12.
	EXPECT_EQ(std::vector<uint32_t>(ANSWER_WORDS, UNTOUCHED), Call(0x80000100, 1, {2}));
	// An answer area of two words receives no word 3.
	EXPECT_EQ(std::vector<uint32_t>(ANSWER_WORDS, UNTOUCHED), Call(0x80000100, 1, {18}, 8));
}

TEST_F(PadModulesTest, RecordsPastTheEndOfRamAreLeftOut)
{
	Iop::CPadMan padman(m_sifMan);
	// Record 0 ends at the end of RAM; the live record would lie beyond.
	const uint32_t area = EE_RAM_SIZE - 64;
	// The area starts at 0x1FFFFC0, so record 0 fits exactly and the live record would start at
	// 0x2000000, the first address outside RAM. The zero fields of record 0 need no patch because
	// RAM starts as zeros.
	std::vector<uint8_t> expected = m_ram;
	expected[area + 4] = 6;
	expected[area + 6] = 1;
	SetWord(expected, area + 40, 32);
	for(uint32_t i = 4; i < 8; i++)
	{
		expected[area + 8 + i] = 0x7F;
	}
	// The open still succeeds. The press and the axis change after it aim at the live record
	// alone, so they leave no trace.
	EXPECT_EQ(1U, Call(0x80000100, 0, {1, 0, 0, 0, area})[3]);
	Press(padman, CControllerInfo::CROSS, true);
	padman.SetAxisState(0, CControllerInfo::ANALOG_LEFT_X, 1, m_ram.data());
	ExpectRam(expected);
}

TEST_F(PadModulesTest, SocketsFollowThePadOfTheirPort)
{
	Iop::CDbcMan dbcman(m_sifMan);
	const uint32_t status = 0x00100000;
	const uint32_t buffers[] = {0x00110000, 0x00110100, 0x00110200};
	EXPECT_EQ(0U, Call(0x80000900, 0x80000904, {0, status})[0]);
	// Setting the status buffer already writes 1 to its first word, before a socket exists.
	EXPECT_EQ(1U, Word(status));
	// Two sockets share port 0 and the third is on port 1. The port goes in request word 2, the
	// two buffer addresses in words 10 and 11.
	const uint32_t ports[] = {0, 0, 1};
	for(uint32_t i = 0; i < 3; i++)
	{
		auto answer =
		    Call(0x80000900, 0x80000901, {0, 0, ports[i], 0, 0, 0, 0, 0, 0, 0, buffers[i], buffers[i] + 0x80});
		// Answer word 9 carries the new socket's id, counted up from 0, and the socket's status
		// word lies at status + 4 * id.
		EXPECT_EQ(i, answer[9]);
		EXPECT_EQ(1U, Word(status + 4 * i));
		// Sets the button word at offset 28 to "nothing pressed", so that a press has a bit to
		// clear.
		m_ram[buffers[i] + 28] = 0xFF;
		m_ram[buffers[i] + 29] = 0xFF;
	}
	EXPECT_EQ(3U, dbcman.GetSockets().size());
	EXPECT_EQ(0U, dbcman.GetSockets().at(2).slot);
	EXPECT_EQ(buffers[2] + 0x80, dbcman.GetSockets().at(2).buffer2);

	for(const BUTTON_BIT& entry : BUTTON_BITS)
	{
		std::vector<uint8_t> expected = m_ram;
		// Pad 0's buttons must reach both sockets of port 0, while the third buffer stays as it
		// was. For up, ~0x1000 gives the bytes 0xEF and 0xFF.
		for(uint32_t i = 0; i < 2; i++)
		{
			// Big-endian, high byte first.
			expected[buffers[i] + 28] = static_cast<uint8_t>(~entry.bit >> 8);
			expected[buffers[i] + 29] = static_cast<uint8_t>(~entry.bit);
		}
		Press(dbcman, entry.button, true);
		ExpectRam(expected);
		for(uint32_t i = 0; i < 2; i++)
		{
			expected[buffers[i] + 28] = 0xFF;
			expected[buffers[i] + 29] = 0xFF;
		}
		Press(dbcman, entry.button, false);
		ExpectRam(expected);
	}
	// Stick movement isn't passed on to sockets: RAM stays the same.
	std::vector<uint8_t> expected = m_ram;
	dbcman.SetAxisState(0, CControllerInfo::ANALOG_LEFT_X, 0x10, m_ram.data());
	ExpectRam(expected);
}

TEST_F(PadModulesTest, ASocketBeforeAStatusBufferHasNoStatusWord)
{
	Iop::CDbcMan dbcman(m_sifMan);
	std::vector<uint8_t> expected = m_ram;
	EXPECT_EQ(0U, Call(0x80000900, 0x80000901, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00110000})[9]);
	ExpectRam(expected);
	const uint32_t status = 0x00100000;
	Call(0x80000900, 0x80000904, {0, status});
	// A direct CreateSocket takes its id from the same count as the RPC call, so it gets 1 after
	// the socket above got 0.
	EXPECT_EQ(1U, dbcman.CreateSocket(0, 0, 0x00110100, 0, m_ram.data()));
	SetWord(expected, status, 1);
	SetWord(expected, status + 4, 1);
	ExpectRam(expected);
	// A status buffer 12 bytes before the end of RAM holds the words of
	// sockets 0-2 only: socket 2's is the last word, socket 3's is left out.
	Call(0x80000900, 0x80000904, {0, EE_RAM_SIZE - 12});
	// Moving the status buffer writes its first word again but not those of the sockets made
	// earlier: socket 1's word, 8 bytes before the end of RAM, stays 0.
	SetWord(expected, EE_RAM_SIZE - 12, 1);
	EXPECT_EQ(2U, dbcman.CreateSocket(0, 0, 0x00110200, 0, m_ram.data()));
	// Socket 2's word is at -12 + 4 * 2 = -4 from the end of RAM. Socket 3's would be at the end
	// itself, yet the socket is still created and gets its id.
	SetWord(expected, EE_RAM_SIZE - 4, 1);
	EXPECT_EQ(3U, dbcman.CreateSocket(0, 0, 0x00110200, 0, m_ram.data()));
	ExpectRam(expected);
}

// The later module works on the sockets of the CDbcMan it is given: a socket made through server
// 0x80001300 gets its buttons from dbcman.
TEST_F(PadModulesTest, TheLaterLibraryMovesTheButtonWordAndTheFlag)
{
	Iop::CDbcMan dbcman(m_sifMan);
	Iop::CDbcMan320 dbcman320(m_sifMan, dbcman);
	const uint32_t buffer = 0x00120000;
	EXPECT_EQ(0U, Call(0x80001300, 0x80001301, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, buffer})[9]);
	// Creating a socket through the later server doesn't move the button word. The call to
	// 0x80001303 below does, from offset 28 to 44.
	EXPECT_EQ(28U, dbcman.GetButtonOffset());
	EXPECT_EQ(1U, Call(0x80001300, 0x80001303, {})[0]);
	EXPECT_EQ(44U, dbcman.GetButtonOffset());
	std::vector<uint8_t> expected = m_ram;
	expected[buffer + 44] = 0xFF;
	expected[buffer + 45] = 0xFF & ~0x40;
	m_ram[buffer + 44] = 0xFF;
	m_ram[buffer + 45] = 0xFF;
	Press(dbcman, CControllerInfo::CROSS, true);
	ExpectRam(expected);

	// The data flag: byte 2 for the first library, byte 3 for the later.
	const std::pair<uint32_t, uint32_t> receives[] = {{0x80000900, 0x8000091A}, {0x80001300, 0x8000131A}};
	for(uint32_t i = 0; i < 2; i++)
	{
		// Word 1 isn't part of the answer and must keep its pattern.
		std::vector<uint32_t> answer(ANSWER_WORDS, UNTOUCHED);
		answer[0] = 0;
		answer[2] = 1;
		answer[3] = 1;
		EXPECT_EQ(answer, Call(receives[i].first, receives[i].second, {0}));
		// The expected image builds up over the rounds: byte 2 keeps its 0x20 from the first while
		// the second adds byte 3.
		expected[buffer + 2 + i] = 0x20;
		SetWord(expected, buffer + 4, 1);
		SetWord(expected, buffer + 124, 1);
		ExpectRam(expected);
		// An unknown socket gets the same answer and nothing written.
		EXPECT_EQ(answer, Call(receives[i].first, receives[i].second, {7}));
		ExpectRam(expected);
	}
	EXPECT_EQ(0x200U, Call(0x80000900, 0x80000963, {})[0]);
	EXPECT_EQ(0x320U, Call(0x80001300, 0x80001363, {})[0]);
}

// Each 0x8100 call adds 0x400 to a count and answers with the result. The count has to survive a
// Reset of the same machine.
TEST_F(PadModulesTest, LibsdCountsOnAcrossKernelResets)
{
	CIopKernelMachine machine;
	auto sifMan = new CRecordingSifMan();
	machine.bios->Reset(sifMan);
	uint32_t answer[4] = {};
	for(uint32_t expected : {0x400U, 0x800U, 0xC00U})
	{
		sifMan->Find(0x80000701)->Invoke(0x8100, nullptr, 0, answer, sizeof(answer), m_ram.data());
		EXPECT_EQ(expected, answer[0]);
	}
	// Puts the pattern back so that 0x8101 can be seen to leave the answer alone.
	answer[0] = UNTOUCHED;
	sifMan->Find(0x80000701)->Invoke(0x8101, nullptr, 0, answer, sizeof(answer), m_ram.data());
	EXPECT_EQ(UNTOUCHED, answer[0]);

	sifMan = new CRecordingSifMan();
	machine.bios->Reset(sifMan);
	// The server is looked up in the new recorder, where this Reset registered it. 0xC00 + 0x400 =
	// 0x1000 shows that neither the Reset nor the 0x8101 call changed the count.
	sifMan->Find(0x80000701)->Invoke(0x8100, nullptr, 0, answer, sizeof(answer), m_ram.data());
	EXPECT_EQ(0x1000U, answer[0]);
}

TEST_F(PadModulesTest, SavedSocketsComeBackAndTheNextIdFollowsTheHighest)
{
	// An archive with sockets 0 and 3 and no status member.
	Framework::CMemStream stream;
	{
		Framework::CZipArchiveWriter writer;
		// The gap between 0 and 3 tells the highest id apart from the number of sockets when the
		// next id is worked out.
		for(uint32_t id : {0U, 3U})
		{
			std::string name = "iop_dbcman/socket_" + std::to_string(id) + ".xml";
			auto socket = new CRegisterStateFile(name.c_str());
			writer.AddFile(socket);
			// The registers are set after AddFile and still reach the archive, as the checks after
			// loading show.
			socket->SetRegister32("id", id);
			socket->SetRegister32("port", id == 3 ? 1 : 0);
			socket->SetRegister32("slot", 0);
			socket->SetRegister32("buffer1", 0x00110000 + id * 0x100);
			socket->SetRegister32("buffer2", 0x00118000 + id * 0x100);
		}
		writer.Write(stream);
	}
	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);

	Iop::CDbcMan dbcman(m_sifMan);
	// The running program's socket and offset: the socket goes, the offset
	// stays (the archive doesn't say).
	dbcman.CreateSocket(0, 0, 0x00150000, 0, m_ram.data());
	dbcman.SetButtonOffset(44);
	dbcman.LoadState(reader);
	// An ASSERT, so that a wrong count ends the test before at() throws on a missing id.
	ASSERT_EQ(2U, dbcman.GetSockets().size());
	EXPECT_EQ(1U, dbcman.GetSockets().at(3).port);
	EXPECT_EQ(0x00110300U, dbcman.GetSockets().at(3).buffer1);
	EXPECT_EQ(0x00118000U, dbcman.GetSockets().at(0).buffer2);
	EXPECT_EQ(44U, dbcman.GetButtonOffset());
	// The next id is the highest loaded one plus 1, 3 + 1 = 4. It is neither the count of 2 nor
	// the free id 1.
	EXPECT_EQ(4U, dbcman.CreateSocket(0, 0, 0x00160000, 0, m_ram.data()));

	// Saved again: one member per socket by id, then the status member.
	Call(0x80000900, 0x80000904, {0, 0x00100000});
	Framework::CMemStream saved;
	{
		Framework::CZipArchiveWriter writer;
		dbcman.SaveState(writer);
		writer.Write(saved);
	}
	Framework::CPtrStream savedInput(saved.GetBuffer(), saved.GetSize());
	Framework::CZipArchiveReader savedReader(savedInput);
	EXPECT_EQ((Framework::CZipArchiveReader::FileNameList{"iop_dbcman/socket_0.xml", "iop_dbcman/socket_3.xml",
	                                                      "iop_dbcman/socket_4.xml", "iop_dbcman/status.xml"}),
	          savedReader.ListMemberNames(".*"));
	// A new object begins with no sockets and a button offset of 28, so the 44 checked below can
	// only come from the archive. It registers the same server ids again, so from here on the test
	// uses the object itself and not Call.
	Iop::CDbcMan loaded(m_sifMan);
	loaded.LoadState(savedReader);
	EXPECT_EQ(3U, loaded.GetSockets().size());
	EXPECT_EQ(5U, loaded.GetNextSocketId());
	EXPECT_EQ(0x00100000U, loaded.GetStatusBuffer());
	EXPECT_EQ(44U, loaded.GetButtonOffset());
	EXPECT_EQ(0x00160000U, loaded.GetSockets().at(4).buffer1);
}

TEST_F(PadModulesTest, PadDataAddressAndTypeAreSaved)
{
	Iop::CPadMan padman(m_sifMan);
	Call(0x80000100, 0, {16});
	Call(0x80000100, 0, {1, 0, 0, 0, PAD_AREA});
	Framework::CMemStream saved;
	{
		Framework::CZipArchiveWriter writer;
		padman.SaveState(writer);
		writer.Write(saved);
	}
	Framework::CPtrStream input(saved.GetBuffer(), saved.GetSize());
	Framework::CZipArchiveReader reader(input);
	EXPECT_EQ((Framework::CZipArchiveReader::FileNameList{"iop_padman/paddata.xml"}), reader.ListMemberNames(".*"));
	// The static list of member names must match what SaveState really puts in the archive.
	EXPECT_EQ((std::vector<std::string>{"iop_padman/paddata.xml"}), Iop::CPadMan::GetStateMemberNames());
	{
		auto member = reader.OpenMember("iop_padman/paddata.xml");
		CRegisterStateFile registers(*member);
		EXPECT_EQ(PAD_AREA, registers.GetRegister32("address"));
		EXPECT_EQ(1U, registers.GetRegister32("type"));
	}
	Iop::CPadMan loaded(m_sifMan);
	loaded.LoadState(reader);
	EXPECT_EQ(PAD_AREA, loaded.GetPadDataAddress());
	EXPECT_EQ(1U, loaded.GetPadDataType());
	// RAM holds 0 in the button bytes, so releasing cross sets just its own bit, 0x40. Finding it
	// at 128 + 3 shows that the loaded type is in use: the short layout would put it at 64 + 8 +
	// 3.
	loaded.SetButtonState(0, CControllerInfo::CROSS, false, m_ram.data());
	EXPECT_EQ(0x40, Byte(PAD_AREA + 128 + 3));
}
