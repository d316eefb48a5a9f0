#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineProgramTest.h"
#include "g_mcServClient.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t INFO_BLOCK = 0x00180400;
	const uint32_t CLEAR_BLOCK = 0x001807F8;
	const uint32_t SAVE_TABLE = 0x00180800;
	const uint32_t ROOT_TABLE = 0x00180C00;
	const uint32_t READ_BUFFER = 0x00181000;
	const uint32_t FAILED = 0xFFFFFFFF;
	const uint32_t BAD_PATH = 0xFFFFFFFC;

	// A guest program's save on memory card 0, a folder of the test's.
	class McServMachineTest : public CMachineProgramTest
	{
	protected:
		McServMachineTest()
		{
			auto preference = CAppConfig::GetInstance().FindStringPreference(PREF_PS2_MC0_DIRECTORY);
			m_savedCard = preference->GetValue();
			std::filesystem::create_directories(m_folder.Path() / "mc0");
			preference->SetValue(Framework::PathToUtf8(m_folder.Path() / "mc0").c_str());
		}

		~McServMachineTest() override
		{
			CAppConfig::GetInstance().FindStringPreference(PREF_PS2_MC0_DIRECTORY)->SetValue(m_savedCard.c_str());
		}

		void Run()
		{
			testing::internal::CaptureStdout();
			m_machine->Reset();
			BootProgram("client.elf", g_mcServClient, g_mcServClient_SIZE);
			RunUntilDone();
			m_output = testing::internal::GetCapturedStdout();
			ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus()) << m_output;
			ASSERT_EQ(1U, Result(0)) << m_output;
		}

		std::string Bytes(uint32_t address, size_t size) const
		{
			return std::string(reinterpret_cast<const char*>(m_machine->GetRam() + address), size);
		}

		// The 64-byte entry the server should leave at address: its fields
		// over the 0xEE the program filled the table with.
		static std::string Entry(uint32_t size, uint32_t attributes, const std::string& name)
		{
			std::string entry(64, '\xEE');
			memcpy(&entry[16], &size, 4);
			memcpy(&entry[20], &attributes, 4);
			memcpy(&entry[32], name.c_str(), name.size() + 1);
			entry[63] = 0;
			return entry;
		}

		std::string m_savedCard;
	};

	// The file the program writes: its 16 leading bytes, then bytes i of
	// i * 7 + 3 for i from 0 to 1,007.
	std::string SaveBytes()
	{
		std::string bytes("SAVEHEADER-0123", 16);
		for(int i = 0; i < 1008; i++)
		{
			bytes += static_cast<char>(i * 7 + 3);
		}
		return bytes;
	}
}

// Bound through the SIF, the server makes the save folder, writes the file
// (the leading bytes first: 16 + 1,000, then 8), lists it and reads it back
// whole (1,024 of the 2,048 asked). Handles count from 1 and aren't reused.
TEST_F(McServMachineTest, GuestProgramWritesListsAndReadsASave)
{
	Run();
	EXPECT_EQ((std::vector<uint32_t>{0, 0x20A, 0x20E}), (std::vector<uint32_t>{Result(1), Result(2), Result(3)}));
	// GetInfo: type 2 at +0, free space 0x800000 at +4, formatted at +0x90.
	EXPECT_EQ(0U, Result(4));
	std::string info(0x100, '\xEE');
	const uint32_t infoWords[][2] = {{0, 2}, {4, 0x800000}, {0x90, 1}};
	for(const auto& word : infoWords)
	{
		memcpy(&info[word[0]], &word[1], 4);
	}
	EXPECT_EQ(info, Bytes(INFO_BLOCK, 0x100));

	EXPECT_EQ(0U, Result(5));
	EXPECT_EQ((std::vector<uint32_t>{1, 1016, 8, 0, FAILED, 2}),
	          (std::vector<uint32_t>{Result(6), Result(7), Result(8), Result(9), Result(10), Result(11)}));
	EXPECT_EQ((std::vector<uint32_t>{1024, 0, 1024, 1}),
	          (std::vector<uint32_t>{Result(12), Result(13), Result(14), Result(15)}));
	EXPECT_EQ(SaveBytes(), Bytes(READ_BUFFER, 1024));
	EXPECT_EQ(std::string(1024, '\xEE'), Bytes(READ_BUFFER + 1024, 1024));
	EXPECT_EQ(std::string(8, '\0'), Bytes(CLEAR_BLOCK, 8));
	EXPECT_EQ(SaveBytes(), TestSupport::ReadFile(m_folder.Path() / "mc0" / "SAVE" / "DATA"));

	// One entry each, the rest of the tables untouched; "/*" lists the top
	// level only.
	EXPECT_EQ(1U, Result(16));
	EXPECT_EQ(Entry(1024, 0x8497, "DATA"), Bytes(SAVE_TABLE, 64));
	EXPECT_EQ(std::string(0x400 - 64, '\xEE'), Bytes(SAVE_TABLE + 64, 0x400 - 64));
	EXPECT_EQ(1U, Result(17));
	EXPECT_EQ(Entry(0, 0x8427, "SAVE"), Bytes(ROOT_TABLE, 64));
	EXPECT_EQ(std::string(0x400 - 64, '\xEE'), Bytes(ROOT_TABLE + 64, 0x400 - 64));

	EXPECT_EQ((std::vector<uint32_t>{0, FAILED, FAILED, BAD_PATH, 0}),
	          (std::vector<uint32_t>{Result(18), Result(19), Result(20), Result(21), Result(22)}));
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "x"));
	EXPECT_EQ(std::string::npos, m_output.find("SIF:")) << m_output;
}

// Code read from the card over code the EE has run: the new code runs.
TEST_F(McServMachineTest, CodeReadFromTheCardReplacesCompiledCode)
{
	Run();
	EXPECT_EQ(1U, Result(23));
	EXPECT_EQ(2U, Result(24));
	EXPECT_EQ(16U, std::filesystem::file_size(m_folder.Path() / "mc0" / "SAVE" / "CODE"));
}
