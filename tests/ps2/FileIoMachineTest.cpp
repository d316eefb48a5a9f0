#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "iop/modules/Ioman.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineProgramTest.h"
#include "g_fileIoClient.h"
#include "g_testDisc.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t DISC_BUFFER = 0x00190000;

	// A guest program's files through fileio: "host:" is a folder of the
	// test's, cdrom0 the test disc, the current folder the test's too.
	class FileIoMachineTest : public CMachineProgramTest
	{
	protected:
		FileIoMachineTest()
		{
			CAppConfig& config = CAppConfig::GetInstance();
			m_savedHost = config.FindStringPreference(PREF_PS2_HOST_DIRECTORY)->GetValue();
			std::filesystem::create_directories(m_folder.Path() / "host");
			TestSupport::WriteFile(m_folder.Path() / "host" / "data.bin", "ABCDEFGHIJ");
			TestSupport::WriteFile(m_folder.Path() / "x", "outside");
			config.FindStringPreference(PREF_PS2_HOST_DIRECTORY)
			    ->SetValue(Framework::PathToUtf8(m_folder.Path() / "host").c_str());
			InsertDisc(g_testDisc, g_testDisc_SIZE);
		}

		~FileIoMachineTest() override
		{
			CAppConfig& config = CAppConfig::GetInstance();
			config.FindStringPreference(PREF_PS2_HOST_DIRECTORY)->SetValue(m_savedHost.c_str());
			config.FindBooleanPreference(Iop::CIoman::PREF_STDLOGGING)->SetValue(false);
		}

		// Resets with the logging preference given (ioman reads it then),
		// boots the program and runs it to its end.
		void Run(bool stdLogging)
		{
			CAppConfig::GetInstance().FindBooleanPreference(Iop::CIoman::PREF_STDLOGGING)->SetValue(stdLogging);
			testing::internal::CaptureStdout();
			m_machine->Reset();
			BootProgram("client.elf", g_fileIoClient, g_fileIoClient_SIZE);
			RunUntilDone();
			m_output = testing::internal::GetCapturedStdout();
			ASSERT_EQ(1U, Result(0)) << m_output;
		}

		std::string Bytes(uint32_t address, size_t size) const
		{
			return std::string(reinterpret_cast<const char*>(m_machine->GetRam() + address), size);
		}

		std::string m_savedHost;
	};

	const char* const OPEN_NOT_FOUND =
	    "Iop::CIoman::Open: Error occured while trying to open file : File not found.\r\n";
	const char* const WRITE_INVALID_HANDLE =
	    "Iop::CIoman::Write: Error occured while trying to write file : Invalid file handle.\r\n";
}

// Handles 3 then 4; reads, seeks from the start, the position and the end
// ("ABCDEFGHIJ": 2, 3, then 10 - 3 = 7, where 3 bytes are left); "../x"
// stays outside; the disc's file comes over byte for byte, 6,000 bytes of
// the 8,192 asked. With logging on, handle 1 is "ps2_stdout.txt".
TEST_F(FileIoMachineTest, GuestProgramReadsHostAndDiscFiles)
{
	Run(true);
	EXPECT_EQ(6U, Result(1));
	EXPECT_EQ("hello\n", TestSupport::ReadFile(m_folder.Path() / "ps2_stdout.txt"));
	EXPECT_EQ(3U, Result(2));
	EXPECT_EQ(4U, Result(3));
	EXPECT_EQ(4U, Result(4));
	EXPECT_EQ("ABCD", Bytes(RESULTS + 0x100, 4));
	EXPECT_EQ(2U, Result(5));
	EXPECT_EQ(3U, Result(6));
	EXPECT_EQ(7U, Result(7));
	EXPECT_EQ(3U, Result(8));
	EXPECT_EQ("HIJ", Bytes(RESULTS + 0x110, 3));
	EXPECT_EQ(0xFFFFFFFFU, Result(9));
	EXPECT_NE(std::string::npos, m_output.find(OPEN_NOT_FOUND)) << m_output;
	EXPECT_EQ(5U, Result(10));
	ASSERT_EQ(6000U, Result(11));
	std::string expected;
	for(int line = 0; line < 1200; line++)
	{
		char text[8];
		snprintf(text, sizeof(text), "%04d\n", line);
		expected += text;
	}
	EXPECT_EQ(expected, Bytes(DISC_BUFFER, 6000));
	EXPECT_EQ(std::string::npos, m_output.find(WRITE_INVALID_HANDLE)) << m_output;
}

// With logging off handle 1 doesn't exist: the write fails with ioman's
// line, and no log file appears.
TEST_F(FileIoMachineTest, WithoutLoggingTheWriteToHandle1Fails)
{
	Run(false);
	EXPECT_EQ(0xFFFFFFFFU, Result(1));
	EXPECT_NE(std::string::npos, m_output.find(WRITE_INVALID_HANDLE)) << m_output;
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "ps2_stdout.txt"));
	EXPECT_EQ(3U, Result(2));
}
