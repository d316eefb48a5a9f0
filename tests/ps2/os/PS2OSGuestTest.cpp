#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_idleWakeUp.h"
#include "g_interleavedState.h"
#include "g_semaphoreHandOff.h"
#include "g_startUpSequence.h"
#include "g_threadPriorities.h"
#include "g_vblankHandler.h"
#include "g_waitingThreads.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t RESULTS = 0x00180000;

	// Guest programs in C that use the kernel's calls, booted and run pass
	// by pass until they say they are done.
	class PS2OSGuestTest : public ::testing::Test
	{
	protected:
		PS2OSGuestTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_machine(MakeMachine())
		{
		}

		void Boot(const uint8_t* image, size_t size)
		{
			auto path = m_folder.Path() / "program.elf";
			WriteBytes(path, image, size);
			testing::internal::CaptureStdout();
			m_machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
			m_output = testing::internal::GetCapturedStdout();
			m_machine->Resume();
		}

		// Passes until the program says it is done (or the predicate holds).
		void RunUntil(CPS2VM& machine, const std::function<bool()>& done, unsigned int passes = 1000)
		{
			testing::internal::CaptureStdout();
			for(unsigned int pass = 0; pass < passes && !done(); pass++)
			{
				machine.RunPass();
			}
			m_output += testing::internal::GetCapturedStdout();
			EXPECT_EQ(CVirtualMachine::RUNNING, machine.GetStatus()) << m_output;
		}

		static std::vector<uint32_t> Words(const CPS2VM& machine, uint32_t address, size_t count)
		{
			std::vector<uint32_t> words;
			for(uint32_t i = 0; i < count; i++)
			{
				words.push_back(ReadWord(machine.GetRam(), address + 4 * i));
			}
			return words;
		}

		// The results area: the done word, the log's length and the log, then
		// as many words again that must stay 0.
		std::vector<uint32_t> Run(const uint8_t* image, size_t size, size_t logSize)
		{
			Boot(image, size);
			RunUntil(*m_machine, [&]() { return ReadWord(m_machine->GetRam(), RESULTS) != 0; });
			return Words(*m_machine, RESULTS, 2 * (2 + logSize));
		}

		static std::vector<uint32_t> Expected(std::vector<uint32_t> log)
		{
			std::vector<uint32_t> words = {1, static_cast<uint32_t>(log.size())};
			words.insert(words.end(), log.begin(), log.end());
			words.resize(2 * words.size(), 0);
			return words;
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		std::string m_output;
	};
}

// Two workers of priority 10 yield to each other after every entry; the
// main thread (20) starts one of 15 and one of 5 and yields: 5 runs first.
TEST_F(PS2OSGuestTest, EqualPrioritiesTakeTurnsALowerValueWins)
{
	EXPECT_EQ(Expected({'A', 'B', 'A', 'B', 'A', 'B', 'C', 'C', 'D', 'D'}),
	          Run(g_threadPriorities, g_threadPriorities_SIZE, 10));
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
}

// Each signal readies the waiting consumer (priority 1), which runs before
// the main thread (2) goes on; WaitSema answers the id. At the end the
// consumer waits again: count 0, maximum 10, one waiting thread.
TEST_F(PS2OSGuestTest, SignalHandsOverToTheWaiter)
{
	EXPECT_EQ(Expected({0x100, 0x200, 0x101, 0x201, 0x102, 0x202, 0xFFFFFFFF, 0, 10, 1}),
	          Run(g_semaphoreHandOff, g_semaphoreHandOff_SIZE, 10));
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
}

// A state saved while both workers wait on the semaphore and the main thread
// is inside its loop, loaded into another machine: the run ends there as it
// does in the machine that saved it.
TEST_F(PS2OSGuestTest, WaitingThreadsSurviveASavedState)
{
	m_machine->CreateGSHandler([]() { return new TestSupport::CGSHandlerStub(); });
	Boot(g_waitingThreads, g_waitingThreads_SIZE);
	uint8_t* ram = m_machine->GetRam();
	RunUntil(*m_machine, [&]() { return ReadWord(ram, RESULTS + 0x20) >= 1000; });
	// Threads 2 and 3 wait on semaphore 1; the main thread is still looping.
	ASSERT_EQ((std::vector<uint32_t>{3, 3}),
	          (std::vector<uint32_t>{ReadWord(ram, 0x11000 + 48 * 2 + 4), ReadWord(ram, 0x11000 + 48 * 3 + 4)}));
	ASSERT_EQ(2U, ReadWord(ram, 0xE00C));
	ASSERT_LT(ReadWord(ram, RESULTS + 0x20), 200000U);
	auto path = m_folder.Path() / "waiting.zip";
	testing::internal::CaptureStdout();
	ASSERT_EQ(0U, m_machine->SaveState(Framework::PathToUtf8(path).c_str()));
	testing::internal::GetCapturedStdout();

	const std::vector<uint32_t> expected = {1, 2, 1, 2, 0, 0, 0, 0, 200000, 0xA8164160, 5250, 5650, 0, 0, 0, 0};
	RunUntil(*m_machine, [&]() { return ReadWord(ram, RESULTS) != 0; });
	EXPECT_EQ(expected, Words(*m_machine, RESULTS, expected.size()));

	auto other = MakeMachine();
	other->CreateGSHandler([]() { return new TestSupport::CGSHandlerStub(); });
	testing::internal::CaptureStdout();
	ASSERT_EQ(0U, other->LoadState(Framework::PathToUtf8(path).c_str()));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(0U, ReadWord(other->GetRam(), RESULTS));
	other->Resume();
	RunUntil(*other, [&]() { return ReadWord(other->GetRam(), RESULTS) != 0; });
	EXPECT_EQ(expected, Words(*other, RESULTS, expected.size()));
}

// The handler on line 2 runs once per vertical-blank start, counted from the
// first start after it was enabled: after each pass the count is the number
// of starts so far. The dispatcher has acknowledged line 2 before the
// handler runs; line 3 stays masked, its bit set since the end that came
// first. The handler's record: in use, line 2, its address, argument 0 and
// the gp of the caller of AddIntcHandler.
TEST_F(PS2OSGuestTest, VBlankHandlerCountsStarts)
{
	Boot(g_vblankHandler, g_vblankHandler_SIZE);
	uint8_t* ram = m_machine->GetRam();
	RunUntil(*m_machine, [&]() { return ReadWord(ram, RESULTS + 0x88) != 0; });
	ASSERT_EQ(1U, ReadWord(ram, RESULTS + 0x88));
	ASSERT_EQ(0U, ReadWord(ram, RESULTS + 4));
	// Enabled right after a start: the next edge is an end.
	ASSERT_TRUE(m_machine->IsInVBlank());
	unsigned int starts = 0;
	bool inVBlank = true;
	testing::internal::CaptureStdout();
	for(unsigned int pass = 0; pass < 2000 && starts < 4; pass++)
	{
		m_machine->RunPass();
		if(m_machine->IsInVBlank() && !inVBlank)
		{
			starts++;
		}
		inVBlank = m_machine->IsInVBlank();
		uint32_t logged = ReadWord(ram, RESULTS + 4);
		ASSERT_EQ(3 * starts, logged) << pass;
		ASSERT_EQ(logged == 0 ? 0U : starts, logged == 0 ? 0U : ReadWord(ram, RESULTS + 8 + 4 * (logged - 3)));
	}
	m_output += testing::internal::GetCapturedStdout();
	ASSERT_EQ(4U, starts);
	RunUntil(*m_machine, [&]() { return ReadWord(ram, RESULTS) != 0; });

	const uint32_t gp = 0x00123450;
	EXPECT_EQ(Expected({1, 8, gp, 2, 8, gp, 3, 8, gp, 4, 8, gp}), Words(*m_machine, RESULTS, 28));
	uint32_t handler = ReadWord(ram, RESULTS + 0x80);
	EXPECT_NE(0U, handler);
	EXPECT_EQ(1U, ReadWord(ram, RESULTS + 0x84));
	EXPECT_EQ((std::vector<uint32_t>{1, 2, handler, 0, gp, 0}), Words(*m_machine, 0xA000, 6));
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("Illegal")) << m_output;
}

// Each WaitSema on the empty semaphore leaves only the idle thread (0) to
// run; the vertical-blank handler interrupts it and readies the main thread
// with iSignalSema, and the idle loop's reschedule call runs it.
TEST_F(PS2OSGuestTest, InterruptSignalWakesTheWaiterFromIdle)
{
	EXPECT_EQ(Expected({0x100, 0x300, 0x200, 0x101, 0x300, 0x201, 0x102, 0x300, 0x202}),
	          Run(g_idleWakeUp, g_idleWakeUp_SIZE, 9));
	EXPECT_EQ(1U, ReadWord(m_machine->GetRam(), RESULTS + 0x80));
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("Illegal")) << m_output;
}

// Thread switches (yields and the scheduler's own at interrupts) and the
// vertical-blank handler's divisions and multiplies come between each
// worker's division and its mflo/mfhi, its floats and its condition bit:
// every round reads back what it left.
TEST_F(PS2OSGuestTest, InterleavedThreadsKeepMultiplyAndFloatState)
{
	Boot(g_interleavedState, g_interleavedState_SIZE);
	uint8_t* ram = m_machine->GetRam();
	RunUntil(
	    *m_machine, [&]() { return ReadWord(ram, RESULTS) != 0; }, 20000);
	ASSERT_EQ(1U, ReadWord(ram, RESULTS)) << m_output;
	// The handler came while results were pending.
	EXPECT_NE(0U, ReadWord(ram, RESULTS + 4));
	EXPECT_EQ((std::vector<uint32_t>{0, 0}), Words(*m_machine, RESULTS + 8, 2));
	EXPECT_EQ((std::vector<uint32_t>{1, 1}), Words(*m_machine, RESULTS + 0xC4, 2));
	// Last round (5): 1000 / 7, -100 / 9 (DIV1), condition set; floats
	// 2 * (16 + 5 + i). Worker 2: 12345 / 100, 77 / -5, condition clear,
	// 2 * (32 + 5 + i).
	struct
	{
		uint32_t address;
		std::vector<uint32_t> multiply;
		float firstFloat;
	} workers[] = {
	    {RESULTS + 0x10, {142, 6, 0xFFFFFFF5, 0xFFFFFFFF, 1}, 42.0f},
	    {RESULTS + 0x60, {123, 45, 0xFFFFFFF1, 2, 0}, 74.0f},
	};
	for(const auto& worker : workers)
	{
		EXPECT_EQ(worker.multiply, Words(*m_machine, worker.address, 5));
		for(uint32_t i = 0; i < 12; i++)
		{
			uint32_t word = ReadWord(ram, worker.address + 20 + 4 * i);
			float value = 0;
			memcpy(&value, &word, sizeof(value));
			EXPECT_EQ(worker.firstFloat + 2.0f * static_cast<float>(i), value) << i;
		}
	}
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("Illegal")) << m_output;
}

// The SDK's start-up calls in their order: the main thread's stack under its
// context at the top of RAM (0x02000000 - 672), the heap up to the stack's
// base (64 KiB below the top); a copy routine as call 0x5A puts a routine at
// 0x80076000 that call 0x5B runs (both answering their handler's v0); 0xFC
// is refused. The new thread of priority 0 waits once the main thread steps
// down to 1 and finishes after the signal; the DI loop leaves EIE and IE
// clear and the cache instruction does nothing.
TEST_F(PS2OSGuestTest, StartUpSequenceOfTheSdk)
{
	EXPECT_EQ(Expected({'A', 'B', 'C', 'D', 'E'}), Run(g_startUpSequence, g_startUpSequence_SIZE, 5));
	uint8_t* ram = m_machine->GetRam();
	uint32_t copiedWords = 5;
	EXPECT_EQ((std::vector<uint32_t>{0x01FFFD60, 0x01FF0000, 0, 0, 0xFFFFFFFF, copiedWords, 0x1234, 0x5B5B}),
	          Words(*m_machine, RESULTS + 0x40, 8));
	EXPECT_EQ(0U, ReadWord(ram, RESULTS + 0x64) & 0x10001);
	// lui t0, 0x18; li t1, 0x5B5B; sw t1, 0x5C(t0); jr ra; li v0, 0x1234
	EXPECT_EQ((std::vector<uint32_t>{0x3C080018, 0x24095B5B, 0xAD09005C, 0x03E00008, 0x24021234}),
	          Words(*m_machine, 0x76000, 5));
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("Illegal")) << m_output;
}
