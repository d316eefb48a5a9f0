#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_semaphoreHandOff.h"
#include "g_threadPriorities.h"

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

		// The results area: the done word, the log's length and the log, then
		// as many words again that must stay 0.
		std::vector<uint32_t> Run(const uint8_t* image, size_t size, size_t logSize)
		{
			auto path = m_folder.Path() / "program.elf";
			WriteBytes(path, image, size);
			testing::internal::CaptureStdout();
			m_machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
			m_machine->Resume();
			for(unsigned int pass = 0; pass < 1000 && ReadWord(m_machine->GetRam(), RESULTS) == 0; pass++)
			{
				m_machine->RunPass();
			}
			m_output = testing::internal::GetCapturedStdout();
			EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus()) << m_output;
			std::vector<uint32_t> words;
			for(uint32_t i = 0; i < 2 * (2 + logSize); i++)
			{
				words.push_back(ReadWord(m_machine->GetRam(), RESULTS + 4 * i));
			}
			return words;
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
