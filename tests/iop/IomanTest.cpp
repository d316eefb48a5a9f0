/*
 * Runs the IOP file manager against real folders and a disc image, checking handles, results and
 * the exact error lines it prints. The fixture's tests call CIoman's C++ methods directly; of the
 * two module tests at the end, one passes arguments in CPU registers and buffers in IOP RAM, the
 * other swaps the folders for a mounted image. A failed file operation answers -1 and prints a
 * line, so tests capture standard output around failures whose text matters. Handles count up over
 * a manager's life, which makes the order of opens within a test part of what it checks.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "framework/PtrStream.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Ioman.h"
#include "iop/modules/ioman/DirectoryDevice.h"
#include "iop/modules/ioman/IsoDevice.h"
#include "ps2/disc/ISO9660.h"
#include "tests/TestSupport.h"
#include "tests/iop/IopKernelMachine.h"
#include "g_testDisc.h"

using Iop::CIoman;

namespace
{
	const char* const HOST_PREFERENCE = "ps2.host.directory";
	const char* const MC0_PREFERENCE = "ps2.mc0.directory";

	// Builds the whole line a failed open prints, so that a case carries just its message. The
	// comparison is exact, "\r\n" included.
	std::string OpenLine(const char* message)
	{
		return std::string("Iop::CIoman::Open: Error occured while trying to open file : ") + message + "\r\n";
	}

	// A host folder with two files and a memory-card folder, behind "host"
	// and "mc0"; a file beside the host folder that no path may reach.
	class IomanTest : public testing::Test
	{
	protected:
		// The devices are handed a preference's name instead of a path, so the preferences must
		// hold the folders by the time a file is opened.
		IomanTest()
		    : m_config(m_folder.Path() / "Config.xml")
		    , m_host(m_folder.Path() / "host")
		    , m_mc0(m_folder.Path() / "mc0")
		{
			std::filesystem::create_directories(m_host / "save");
			std::filesystem::create_directories(m_mc0);
			// The two a.bin files differ in contents, so an open that dropped the "save" part of
			// the path would be noticed.
			TestSupport::WriteFile(m_host / "save" / "a.bin", "in save");
			TestSupport::WriteFile(m_host / "a.bin", "at the root");
			// "../x" and "save/../../x" seen from the host folder lead here: the refused paths
			// name a file that does exist, so "File not found." can't come from a plain miss.
			TestSupport::WriteFile(m_folder.Path() / "x", "outside");
			m_config.DeclareStringPreference(HOST_PREFERENCE, Framework::PathToUtf8(m_host).c_str());
			m_config.DeclareStringPreference(MC0_PREFERENCE, Framework::PathToUtf8(m_mc0).c_str());
			m_ioman = std::make_unique<CIoman>(m_ram.data(), &m_config);
			m_ioman->RegisterDevice("host", std::make_shared<Iop::Ioman::CDirectoryDevice>(m_config, HOST_PREFERENCE));
			m_ioman->RegisterDevice("mc0", std::make_shared<Iop::Ioman::CDirectoryDevice>(m_config, MC0_PREFERENCE));
		}

		// Reads up to 64 bytes from the current position, not from the start, so callers seek
		// first when they need to. A negative count must not reach the string constructor, where
		// it would become a huge length.
		std::string ReadAll(uint32_t handle)
		{
			char buffer[64] = {};
			int32_t count = m_ioman->Read(handle, sizeof(buffer), buffer);
			return (count < 0) ? "(failed)" : std::string(buffer, count);
		}

		// The order of members matters: the paths below are built from this folder, and
		// destruction runs backwards, so the manager goes before the RAM and config it points to,
		// and the folder goes last.
		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config;
		std::filesystem::path m_host;
		std::filesystem::path m_mc0;
		std::vector<uint8_t> m_ram = std::vector<uint8_t>(IopRam::SIZE, 0);
		std::unique_ptr<CIoman> m_ioman;
	};

	struct OPEN_CASE
	{
		// Passed to Open as it stands. In these cases 0 and 1 read, while 2 fails even on a file
		// that exists.
		uint32_t flags;
		const char* path;
		// The file's contents when it opens, else null.
		const char* contents;
		// Just the message, without the prefix OpenLine adds; null when the open succeeds.
		const char* error;
	};
}

// Every open goes through the device named before the first ':'; files come
// from inside the device's folder only, whatever the path says.
TEST_F(IomanTest, OpensGoToTheirDeviceAndStayInsideItsFolder)
{
	const OPEN_CASE cases[] = {
	    {1, "host:/save/a.bin", "in save", nullptr},
	    {1, "host:save/a.bin", "in save", nullptr},
	    {0, "host:a.bin", "at the root", nullptr},
	    {1, "host:\\save\\a.bin", "in save", nullptr},
	    {2, "host:a.bin", nullptr, "File not found."},
	    {1, "host:missing.bin", nullptr, "File not found."},
	    {1, "host:save", nullptr, "File not found."},
	    {1, "host:", nullptr, "File not found."},
	    {1, "host:../x", nullptr, "File not found."},
	    {1, "host:..\\x", nullptr, "File not found."},
	    {1, "host:save/../../x", nullptr, "File not found."},
	    {1, "host:C:\\x", nullptr, "File not found."},
	    {1, "host:\\\\server\\share\\x", nullptr, "File not found."},
	    {1, "host:CON", nullptr, "File not found."},
	    {0x202, "mc0:/X", nullptr, "File not found."},
	    {1, "nodev:x", nullptr, "Device not found."},
	    {1, "x", nullptr, "Invalid path."},
	    {1, "", nullptr, "Invalid path."},
	};
	// Advances on success only, since a failed open must not use up a handle: the four good paths
	// get four consecutive numbers.
	uint32_t nextHandle = CIoman::FIRST_HANDLE;
	for(const OPEN_CASE& entry : cases)
	{
		testing::internal::CaptureStdout();
		int32_t handle = m_ioman->Open(entry.flags, entry.path);
		std::string output = testing::internal::GetCapturedStdout();
		if(entry.contents != nullptr)
		{
			EXPECT_EQ(static_cast<int32_t>(nextHandle++), handle) << entry.path;
			EXPECT_EQ("", output) << entry.path;
			EXPECT_EQ(entry.contents, ReadAll(handle)) << entry.path;
		}
		else
		{
			EXPECT_EQ(-1, handle) << entry.path;
			EXPECT_EQ(OpenLine(entry.error), output) << entry.path;
		}
	}
	// Flags 0x202 on a missing file must not leave an empty one behind; 0x203 is what creates it.
	EXPECT_FALSE(std::filesystem::exists(m_mc0 / "X"));
}

// Flags 0x203 create (or truncate) a file that reads back what was written.
TEST_F(IomanTest, MemoryCardFileIsCreatedWithFlags203)
{
	// Longer than the 5 bytes written below: without truncation the file would read back as
	// "savedontents".
	TestSupport::WriteFile(m_mc0 / "OLD", "old contents");
	for(const char* path : {"mc0:/X", "mc0:OLD"})
	{
		int32_t handle = m_ioman->Open(0x203, path);
		ASSERT_GE(handle, 3) << path;
		EXPECT_EQ(5, m_ioman->Write(handle, 5, "saved")) << path;
		// The write left the position at 5, so reading back needs a return to the start.
		EXPECT_EQ(0, m_ioman->Seek(handle, 0, CIoman::WHENCE_SET)) << path;
		EXPECT_EQ("saved", ReadAll(handle)) << path;
		EXPECT_EQ(0, m_ioman->Close(handle)) << path;
	}
	EXPECT_EQ("saved", TestSupport::ReadFile(m_mc0 / "X"));
	EXPECT_EQ("saved", TestSupport::ReadFile(m_mc0 / "OLD"));
}

// 3, then 4; a closed handle is not given out again and closes no second
// time; reads, writes and seeks on it print their own lines.
TEST_F(IomanTest, HandlesAreNeverReused)
{
	EXPECT_EQ(3, m_ioman->Open(1, "host:a.bin"));
	EXPECT_EQ(4, m_ioman->Open(1, "host:a.bin"));
	EXPECT_EQ(0, m_ioman->Close(3));
	EXPECT_EQ(5, m_ioman->Open(1, "host:a.bin"));
	// The failure takes no number, so the next open still gets 6.
	EXPECT_EQ(-1, m_ioman->Open(1, "host:none"));
	EXPECT_EQ(6, m_ioman->Open(1, "host:a.bin"));

	const char* const prefix = ": Error occured while trying to ";
	char buffer[4] = {};
	testing::internal::CaptureStdout();
	EXPECT_EQ(-1, m_ioman->Close(3));
	EXPECT_EQ(-1, m_ioman->Read(3, 4, buffer));
	EXPECT_EQ(-1, m_ioman->Write(3, 4, buffer));
	EXPECT_EQ(-1, m_ioman->Seek(3, 0, CIoman::WHENCE_SET));
	EXPECT_EQ(std::string("Iop::CIoman::Close") + prefix + "close file : Invalid file handle.\r\n" +
	              "Iop::CIoman::Read" + prefix + "read file : Invalid file handle.\r\n" + "Iop::CIoman::Write" +
	              prefix + "write file : Invalid file handle.\r\n" + "Iop::CIoman::Seek" + prefix +
	              "seek file : Invalid file handle.\r\n",
	          testing::internal::GetCapturedStdout());
	// The stream lookup throws for a closed handle where the calls above answer -1. Handle 4 was
	// never closed and still has its stream.
	EXPECT_THROW(m_ioman->GetFileStream(3), std::runtime_error);
	EXPECT_NE(nullptr, m_ioman->GetFileStream(4));
}

// "at the root" is 11 bytes: whence 0 from the start, 1 from the position,
// 2 from the end; each answers the new position. A read at the end gives 0.
TEST_F(IomanTest, SeeksCountFromStartPositionAndEnd)
{
	int32_t handle = m_ioman->Open(1, "host:a.bin");
	EXPECT_EQ(1, m_ioman->Seek(handle, 1, CIoman::WHENCE_SET));
	EXPECT_EQ(3, m_ioman->Seek(handle, 2, CIoman::WHENCE_CURRENT));
	char buffer[3] = {};
	EXPECT_EQ(3, m_ioman->Read(handle, 3, buffer));
	EXPECT_EQ("the", std::string(buffer, 3));
	// Reading "the" moved the position from 3 to 6, so one back is 5.
	EXPECT_EQ(5, m_ioman->Seek(handle, -1, CIoman::WHENCE_CURRENT));
	// 11 - 4 = 7, where "root" begins. ReadAll then asks for 64 bytes and gets the 4 that are
	// left.
	EXPECT_EQ(7, m_ioman->Seek(handle, -4, CIoman::WHENCE_END));
	EXPECT_EQ("root", ReadAll(handle));
	EXPECT_EQ(11, m_ioman->Seek(handle, 0, CIoman::WHENCE_END));
	// After a read that met the end, a seek reads again: 2 bytes are left.
	EXPECT_EQ(9, m_ioman->Seek(handle, -2, CIoman::WHENCE_END));
	EXPECT_EQ(2, m_ioman->Read(handle, 3, buffer));
	EXPECT_EQ("ot", std::string(buffer, 2));
	testing::internal::CaptureStdout();
	// The handle is good here, so it is the origin that is refused; likewise the null buffer in
	// the read below.
	EXPECT_EQ(-1, m_ioman->Seek(handle, 0, 3));
	EXPECT_EQ(-1, m_ioman->Read(handle, 3, nullptr));
	EXPECT_EQ("Iop::CIoman::Seek: Error occured while trying to seek file : Invalid seek origin.\r\n"
	          "Iop::CIoman::Read: Error occured while trying to read file : Invalid buffer.\r\n",
	          testing::internal::GetCapturedStdout());
}

// With "iop.fileio.stdlogging" false (the default) handles 1 and 2 don't
// exist; true, they append to the two files in the current folder.
TEST_F(IomanTest, StandardHandlesFollowTheLoggingPreference)
{
	// The fixture doesn't declare this preference, yet it is there once the manager has been
	// built.
	auto preference = m_config.FindBooleanPreference(CIoman::PREF_STDLOGGING);
	ASSERT_TRUE(preference);
	EXPECT_FALSE(preference->GetValue());
	testing::internal::CaptureStdout();
	EXPECT_EQ(-1, m_ioman->Write(1, 6, "hello\n"));
	EXPECT_EQ(-1, m_ioman->Write(2, 6, "hello\n"));
	EXPECT_EQ("Iop::CIoman::Write: Error occured while trying to write file : Invalid file handle.\r\n"
	          "Iop::CIoman::Write: Error occured while trying to write file : Invalid file handle.\r\n",
	          testing::internal::GetCapturedStdout());

	// The log files have relative names, so the test moves into the temporary folder and must move
	// back before the fixture removes it.
	std::filesystem::path saved = std::filesystem::current_path();
	std::filesystem::current_path(m_folder.Path());
	// Existing text shows that the log is appended to and not started afresh.
	TestSupport::WriteFile("ps2_stdout.txt", "before\n");
	preference->SetValue(true);
	{
		// Built after the preference is switched on, unlike the fixture's manager. Its scope ends
		// before the second log is read and the folder is left.
		CIoman logging(m_ram.data(), &m_config);
		EXPECT_EQ(6, logging.Write(1, 6, "hello\n"));
		// Flushed at once: the file holds it while the handle is open.
		EXPECT_EQ("before\nhello\n", TestSupport::ReadFile("ps2_stdout.txt"));
		EXPECT_EQ(4, logging.Write(2, 4, "err\n"));
	}
	EXPECT_EQ("err\n", TestSupport::ReadFile("ps2_stderr.txt"));
	std::filesystem::current_path(saved);
}

// The module functions: the path and buffers in IOP RAM (buffers masked to
// its 2 MiB and refused unless they fit), results sign-extended in v0.
TEST(IomanModuleTest, ModuleFunctionsWorkOnIopRam)
{
	TestSupport::CTempDirectory folder;
	Framework::CConfig config(folder.Path() / "Config.xml");
	TestSupport::WriteFile(folder.Path() / "data.bin", "0123456789");
	config.DeclareStringPreference(HOST_PREFERENCE, Framework::PathToUtf8(folder.Path()).c_str());
	CIopKernelMachine machine;
	CIoman ioman(machine.subSystem->m_ram, &config);
	ioman.RegisterDevice("host", std::make_shared<Iop::Ioman::CDirectoryDevice>(config, HOST_PREFERENCE));
	CMIPSCpu& cpu = machine.subSystem->m_cpu;
	auto call = [&](unsigned int function, std::vector<uint32_t> arguments)
	{
		// A marker in v0 shows whether a function wrote a result at all: one that leaves the
		// register alone gives back 0x1234.
		cpu.state.gpr[IopRam::REG_V0].w[0] = 0x1234;
		cpu.state.gpr[IopRam::REG_V0].w[1] = 0;
		for(size_t i = 0; i < arguments.size(); i++)
		{
			cpu.state.gpr[IopRam::REG_A0 + i].w[0] = arguments[i];
		}
		ioman.Invoke(cpu, function);
		// Both halves are joined so that sign extension is visible: -1 must come out as 64 one
		// bits, not as 0xFFFFFFFF.
		return static_cast<uint64_t>(cpu.state.gpr[IopRam::REG_V0].w[1]) << 32 | cpu.state.gpr[IopRam::REG_V0].w[0];
	};
	const char path[] = "host:data.bin";
	memcpy(machine.subSystem->m_ram + 0x1000, path, sizeof(path));
	// 0x80001000 masked to 2 MiB is 0x1000, where the path and its terminator were copied.
	EXPECT_EQ(3U, call(CIoman::FUNCTION_OPEN, {0x80001000, 1}));
	EXPECT_EQ(4U, call(CIoman::FUNCTION_READ, {3, 0x80002000, 4}));
	EXPECT_EQ("0123", std::string(reinterpret_cast<char*>(machine.subSystem->m_ram + 0x2000), 4));
	// 0xFFFFFFFE is -2, counted from the end of ten bytes: 8.
	EXPECT_EQ(8U, call(CIoman::FUNCTION_LSEEK, {3, 0xFFFFFFFE, CIoman::WHENCE_END}));
	// 0x1FFFFE + 4 runs past the end of IOP RAM.
	testing::internal::CaptureStdout();
	EXPECT_EQ(~0ULL, call(CIoman::FUNCTION_READ, {3, 0x1FFFFE, 4}));
	EXPECT_EQ("Iop::CIoman::Read: Error occured while trying to read file : Invalid buffer.\r\n",
	          testing::internal::GetCapturedStdout());
	// The refused read didn't move the position from 8, so this one gets "89". 0x1FFFFE + 2 is
	// exactly the end of RAM and still fits.
	EXPECT_EQ(2U, call(CIoman::FUNCTION_READ, {3, 0x1FFFFE, 2}));
	EXPECT_EQ("89", std::string(reinterpret_cast<char*>(machine.subSystem->m_ram + 0x1FFFFE), 2));
	EXPECT_EQ(0U, call(CIoman::FUNCTION_CLOSE, {3}));
	EXPECT_EQ(~0ULL, call(CIoman::FUNCTION_FAIL, {}));
	// The message for an unknown function prints the PC, so it needs a known value.
	cpu.state.pc = 0x1230;
	testing::internal::CaptureStdout();
	EXPECT_EQ(0x1234U, call(7, {}));
	EXPECT_EQ("Iop::CIoman::Invoke(00001230): Unknown function (7) called.\r\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_EQ("unknown", ioman.GetFunctionName(CIoman::FUNCTION_OPEN));
}

// cdrom0: the mounted image, found again at every open; flags 1 only, '\'
// separating like '/'.
TEST(IomanModuleTest, DiscDeviceReadsTheMountedImage)
{
	std::vector<uint8_t> ram(IopRam::SIZE, 0);
	CIoman ioman(ram.data(), nullptr);
	std::unique_ptr<CISO9660> image;
	// The device gets a function that looks the image up, not the image itself, so it can be
	// registered before anything is mounted.
	ioman.RegisterDevice("cdrom0", std::make_shared<Iop::Ioman::CIsoDevice>([&image]() { return image.get(); }));

	testing::internal::CaptureStdout();
	// With no image the lookup gives null, and the open fails just as for a missing file.
	EXPECT_EQ(-1, ioman.Open(1, "cdrom0:\\SYSTEM.CNF;1"));
	EXPECT_EQ(OpenLine("File not found."), testing::internal::GetCapturedStdout());

	image = std::make_unique<CISO9660>(std::make_unique<Framework::CPtrStream>(g_testDisc, g_testDisc_SIZE));
	int32_t handle = ioman.Open(1, "cdrom0:\\DATA\\FILE.BIN;1");
	ASSERT_EQ(3, handle);
	char buffer[10] = {};
	EXPECT_EQ(10, ioman.Read(handle, 10, buffer));
	EXPECT_EQ("0000\n0001\n", std::string(buffer, 10));
	// 1,200 lines of 5 bytes: 5 bytes are left after 5,995.
	EXPECT_EQ(5995, ioman.Seek(handle, 5995, CIoman::WHENCE_SET));
	EXPECT_EQ(5, ioman.Read(handle, 10, buffer));
	EXPECT_EQ("1199\n", std::string(buffer, 5));
	// The ";1" version may be left out, but "SYSTEM.CN" below shows that a mere beginning of the
	// name doesn't match.
	EXPECT_EQ(4, ioman.Open(1, "cdrom0:SYSTEM.CNF"));
	testing::internal::CaptureStdout();
	// The same path has just opened with flags 1, so here and in the next call the flags alone
	// cause the refusal.
	EXPECT_EQ(-1, ioman.Open(0, "cdrom0:SYSTEM.CNF"));
	EXPECT_EQ(-1, ioman.Open(0x203, "cdrom0:SYSTEM.CNF"));
	EXPECT_EQ(-1, ioman.Open(1, "cdrom0:SYSTEM.CN"));
	EXPECT_EQ(OpenLine("File not found.") + OpenLine("File not found.") + OpenLine("File not found."),
	          testing::internal::GetCapturedStdout());
	// The device follows an unmount.
	image.reset();
	testing::internal::CaptureStdout();
	EXPECT_EQ(-1, ioman.Open(1, "cdrom0:SYSTEM.CNF"));
	EXPECT_EQ(OpenLine("File not found."), testing::internal::GetCapturedStdout());
}
