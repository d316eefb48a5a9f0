#include <gtest/gtest.h>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>
#include "iop/modules/Sysmem.h"
#include "tests/iop/IopKernelMachine.h"
#include "g_kernelPrograms.h"

namespace
{
	// The kernel's guest programs, each run as a thread until it says it
	// is done.
	class IopKernelProgramTest : public ::testing::Test
	{
	protected:
		IopKernelProgramTest()
		{
			m_machine.Load(g_kernelPrograms, g_kernelPrograms_ADDRESS);
		}

		bool IsDone() const
		{
			return m_machine.Word(g_kernelPrograms_done) != 0;
		}

		// Runs the scenario and gives its log; stdout goes to m_output.
		std::vector<uint32_t> Run(uint32_t entry, uint32_t priority, unsigned int maxSlices = 100000)
		{
			m_machine.StartThread(entry, priority);
			testing::internal::CaptureStdout();
			bool done = false;
			try
			{
				done = m_machine.RunUntil([this]() { return IsDone(); }, maxSlices);
			}
			catch(...)
			{
				m_output += testing::internal::GetCapturedStdout();
				throw;
			}
			m_output += testing::internal::GetCapturedStdout();
			EXPECT_TRUE(done) << "the scenario did not finish; output: " << m_output;
			return Log();
		}

		std::vector<uint32_t> Log() const
		{
			uint32_t count = std::min<uint32_t>(m_machine.Word(g_kernelPrograms_logCount), 64);
			return m_machine.Words(g_kernelPrograms_log, count);
		}

		// Threads whose records are in use.
		std::vector<uint32_t> LiveThreads() const
		{
			std::vector<uint32_t> ids;
			for(uint32_t id = 1; id <= CIopBios::MAX_THREAD; id++)
			{
				if(m_machine.bios->GetThread(id) != nullptr)
				{
					ids.push_back(id);
				}
			}
			return ids;
		}

		CIopKernelMachine m_machine;
		std::string m_output;
	};

	std::string UnknownLine(const char* name, uint32_t pc, unsigned int function)
	{
		char line[128];
		snprintf(line, sizeof(line), "%s(%.8X): Unknown function (%u) called.\r\n", name, pc, function);
		return line;
	}
}

// Thread 1 (priority 20) starts 2 (priority 7) and 3 (priority 8) and then
// waits 100 us: 3 runs first, 2 then logs its ra (the finish stub). Both
// return, so the next thread with a 0x800-byte stack gets record 2 and 2's
// stack, 0x1A800 (after sifcmd's 0x8800-byte block at 0x10000, the SIF's
// 0x1000-byte staging buffer at 0x18800 and the first thread's 0x1000 bytes
// at 0x19800, before 3's at 0x1B000).
TEST_F(IopKernelProgramTest, HigherPriorityValuesRunFirstAndFinishedThreadsGoBack)
{
	EXPECT_EQ((std::vector<uint32_t>{8, 7, CIopBios::THREAD_FINISH_ADDRESS, 2, 0x1A800}),
	          Run(g_kernelPrograms_mainPriorities, 20));
	// The first thread has returned in the same block: only the dormant one
	// is left, and the IOP idles.
	EXPECT_EQ((std::vector<uint32_t>{2}), LiveThreads());
	m_machine.subSystem->ExecuteCpu(false);
	EXPECT_EQ(CIopBios::IDLE_FUNCTION_ADDRESS, m_machine.subSystem->m_cpu.state.pc);
	EXPECT_EQ(CIopBios::INVALID_ID, m_machine.Word(CIopBios::CURRENT_THREAD_ID_ADDRESS));
	EXPECT_EQ(0x19800U, m_machine.bios->GetSysmem()->AllocateMemory(0x1000));
}

// The wake time is 1,000 us (33,868 ticks) after the call; the thread runs
// again only once the time has passed it, at most an idle slice (1,002
// ticks) and the few instructions of the calls later.
TEST_F(IopKernelProgramTest, DelayThreadWakesStrictlyAfterItsTime)
{
	Run(g_kernelPrograms_mainDelay, 10);
	uint64_t before = m_machine.DoubleWord(g_kernelPrograms_timeBefore);
	uint64_t after = m_machine.DoubleWord(g_kernelPrograms_timeAfter);
	EXPECT_GE(before, static_cast<uint64_t>(CIopBios::INITIAL_TIME));
	EXPECT_GT(after - before, 33868U);
	EXPECT_LT(after - before, 33868U + 1002 + 100);
}

// Two waiters of priority 10 block at once; the first signal readies only
// the first of them by id (X), which runs before the signalling thread
// (priority 5) logs the count the call returned, 0; the second readies Y.
TEST_F(IopKernelProgramTest, EachSignalReadiesOneWaiter)
{
	EXPECT_EQ((std::vector<uint32_t>{'M', 'X', 0, 'N', 'Y', 0, 'O'}), Run(g_kernelPrograms_mainSemaphore, 5));
	const CIopBios::SEMAPHORE* semaphore = m_machine.bios->GetSemaphore(1);
	ASSERT_NE(nullptr, semaphore);
	EXPECT_EQ(0U, semaphore->count);
	EXPECT_EQ(0U, semaphore->waitCount);
}

// printf's cases (a format ending inside a conversion stops at its
// terminator), strcmp("a", "b") and memcpy's result.
TEST_F(IopKernelProgramTest, StdioAndSysclibServeTheirImports)
{
	std::vector<uint32_t> log = Run(g_kernelPrograms_mainLibraries, 10);
	EXPECT_EQ("[0000001A]\n[1A]\n[-3]\n[abc]\nend", m_output);
	EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFF, g_kernelPrograms_copyTarget, 0x00636261}), log);
}

// No module answers for "nolib": the call returns with v0 as it was. The
// unknown numbers of sysclib and thsemap print their line with the return
// address the stub's jump reached.
TEST_F(IopKernelProgramTest, UnknownLibrariesAndFunctionsChangeNothing)
{
	EXPECT_EQ((std::vector<uint32_t>{0x1234}), Run(g_kernelPrograms_mainUnknown, 10));
	EXPECT_EQ(UnknownLine("Iop::CSysclib::Invoke", g_kernelPrograms_afterSysclibUnknown, 99) +
	              UnknownLine("Iop::CThsema::Invoke", g_kernelPrograms_afterThsemaUnknown, 99),
	          m_output);
}

// The callback runs on root counter 2's line (6) once the counter reaches
// 0x4400; a second SetTimerCallback takes the first one's place, so only
// the second runs after it (with its own argument, 0x22).
TEST_F(IopKernelProgramTest, TimerCallbackRunsOnCounterTwoAndIsReplaced)
{
	EXPECT_EQ((std::vector<uint32_t>{1, 0x22}), Run(g_kernelPrograms_mainTimer, 10));
	unsigned int lineSixHandlers = 0;
	for(uint32_t id = 1; id <= CIopBios::MAX_INTRHANDLER; id++)
	{
		const CIopBios::INTRHANDLER* handler = m_machine.bios->GetIntrHandler(id);
		if(handler != nullptr && handler->line == 6)
		{
			lineSixHandlers++;
			EXPECT_EQ(g_kernelPrograms_timerSecond, handler->handler);
			EXPECT_EQ(0x22U, handler->arg);
		}
	}
	EXPECT_EQ(1U, lineSixHandlers);
	EXPECT_EQ(0x40U, m_machine.subSystem->ReadIoRegister(0x1F801074) & 0x40);
}

// 100 / 7 left in LO and HI survives a handler that multiplies.
TEST_F(IopKernelProgramTest, InterruptedThreadKeepsItsDivisionResults)
{
	EXPECT_EQ((std::vector<uint32_t>{14, 2}), Run(g_kernelPrograms_mainMultiplyState, 10));
	EXPECT_EQ(1U, m_machine.Word(g_kernelPrograms_hitsFirst));
}

// The failure leaves the slice; the exception is no longer pending, so the
// next slices run the thread on from the call's return.
TEST_F(IopKernelProgramTest, StartingAStartedThreadFailsAndTheIopRunsOn)
{
	m_machine.StartThread(g_kernelPrograms_mainStartStarted, 10);
	try
	{
		m_machine.RunUntil([this]() { return IsDone(); }, 1000);
		FAIL() << "no failure";
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ("Invalid thread state.", error.what());
	}
	EXPECT_EQ(0U, m_machine.subSystem->m_cpu.state.hasException);
	EXPECT_TRUE(m_machine.RunUntil([this]() { return IsDone(); }, 1000));
}
