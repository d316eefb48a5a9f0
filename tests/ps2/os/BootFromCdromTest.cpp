#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/Ioman.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_bootDisc_boot.h"
#include "g_bootDisc_last.h"
#include "g_bootDisc_missing.h"
#include "g_bootDisc_noboot2.h"
#include "g_bootDisc_nocnf.h"
#include "g_bootDisc_notelf.h"
#include "g_vblankCounter.h"

namespace
{
	std::string OpenLine(const char* message)
	{
		return std::string("Iop::CIoman::Open: Error occured while trying to open file : ") + message + "\r\n";
	}

	// A machine whose reset mounts the disc written to a file of the test's.
	class BootFromCdromTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			m_machine = MachineTestSupport::MakeMachine();
		}
		void TearDown() override
		{
			SetPreference("");
			m_machine->UnmountCdrom0();
		}

		static void SetPreference(const std::string& path)
		{
			CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH)->SetValue(path.c_str());
		}

		void Insert(const char* name, const uint8_t* image, size_t size)
		{
			auto path = m_folder.Path() / name;
			MachineTestSupport::WriteBytes(path, image, size);
			SetPreference(Framework::PathToUtf8(path));
			testing::internal::CaptureStdout();
			m_machine->Reset();
			EXPECT_EQ("", testing::internal::GetCapturedStdout());
			ASSERT_NE(nullptr, m_machine->GetCdrom0());
		}

		// The boot's failure text (or "(no exception)") and what it printed.
		std::pair<std::string, std::string> Boot()
		{
			testing::internal::CaptureStdout();
			std::string error = TestSupport::RuntimeErrorOf([this]() { m_machine->GetOs().BootFromCdrom(); });
			return {error, testing::internal::GetCapturedStdout()};
		}

		static uint32_t EntryOf(const uint8_t* elf)
		{
			uint32_t entry = 0;
			memcpy(&entry, elf + 24, 4);
			return entry;
		}

		TestSupport::CTempDirectory m_folder;
		std::unique_ptr<CPS2VM> m_machine;
	};
}

// BOOT2's path after "= " names the file; the executable's name is the path
// after the device, its leading '\' dropped. A BOOT2 line without '=' is
// passed over, and a last line without its line end counts.
TEST_F(BootFromCdromTest, Boot2LineNamesTheExecutable)
{
	const std::pair<const uint8_t*, size_t> discs[] = {
	    {g_bootDisc_boot, g_bootDisc_boot_SIZE},
	    {g_bootDisc_last, g_bootDisc_last_SIZE},
	};
	for(const auto& disc : discs)
	{
		Insert("boot.iso", disc.first, disc.second);
		auto result = Boot();
		EXPECT_EQ("(no exception)", result.first);
		// The analysis of the code prints its own line first.
		const std::string loaded = "PS2OS: Loaded 'TEST.ELF;1' executable file.\r\n";
		ASSERT_GE(result.second.size(), loaded.size());
		EXPECT_EQ(loaded, result.second.substr(result.second.size() - loaded.size()));
		EXPECT_EQ(std::string::npos, result.second.find("Iop::CIoman"));
		EXPECT_EQ("TEST.ELF;1", m_machine->GetOs().GetExecutableName());
		EXPECT_EQ(EntryOf(g_vblankCounter), m_machine->GetEeContext().state.pc);
		// The boot left no file open: the next open takes the next handle.
		Iop::CIoman* ioman = m_machine->GetIopOs().GetIoman();
		EXPECT_EQ(5, ioman->Open(1, "cdrom0:\\DATA\\FILE.BIN;1"));
		EXPECT_THROW(ioman->GetFileStream(3), std::runtime_error);
		EXPECT_THROW(ioman->GetFileStream(4), std::runtime_error);
	}
}

// Each failure reaches the caller with its text; the executable stays what
// it was.
TEST_F(BootFromCdromTest, FailedBootsReachTheCaller)
{
	struct CASE
	{
		const char* name;
		const uint8_t* image;
		size_t size;
		const char* error;
		std::string output;
	};
	const CASE cases[] = {
	    {"no SYSTEM.CNF", g_bootDisc_nocnf, g_bootDisc_nocnf_SIZE, "No 'SYSTEM.CNF' file found on the cdrom0 device.",
	     OpenLine("File not found.")},
	    {"no BOOT2 value", g_bootDisc_noboot2, g_bootDisc_noboot2_SIZE, "Error parsing 'SYSTEM.CNF' for a BOOT2 value.",
	     ""},
	    {"boot file missing", g_bootDisc_missing, g_bootDisc_missing_SIZE,
	     "Couldn't open executable specified in SYSTEM.CNF.", OpenLine("File not found.")},
	    {"boot file no executable", g_bootDisc_notelf, g_bootDisc_notelf_SIZE, "This file isn't a valid ELF file.", ""},
	};
	for(const CASE& entry : cases)
	{
		Insert("disc.iso", entry.image, entry.size);
		auto result = Boot();
		EXPECT_EQ(entry.error, result.first) << entry.name;
		EXPECT_EQ(entry.output, result.second) << entry.name;
		EXPECT_EQ(nullptr, m_machine->GetOs().GetElf()) << entry.name;
	}
	// Nothing mounted: no SYSTEM.CNF either.
	SetPreference("");
	testing::internal::CaptureStdout();
	m_machine->Reset();
	testing::internal::GetCapturedStdout();
	auto result = Boot();
	EXPECT_EQ("No 'SYSTEM.CNF' file found on the cdrom0 device.", result.first);
	EXPECT_EQ(OpenLine("File not found."), result.second);
}

// Every reset registers host, mc0, mc1 and cdrom0 with the new ioman.
TEST_F(BootFromCdromTest, ResetRegistersTheFourDevices)
{
	Iop::CIoman* ioman = m_machine->GetIopOs().GetIoman();
	testing::internal::CaptureStdout();
	for(const char* path : {"host:none.bin", "mc0:none.bin", "mc1:none.bin", "cdrom0:none.bin", "other:none.bin"})
	{
		EXPECT_EQ(-1, ioman->Open(1, path)) << path;
	}
	EXPECT_EQ(OpenLine("File not found.") + OpenLine("File not found.") + OpenLine("File not found.") +
	              OpenLine("File not found.") + OpenLine("Device not found."),
	          testing::internal::GetCapturedStdout());
}
