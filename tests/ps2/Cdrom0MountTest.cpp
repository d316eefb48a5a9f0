/*
 * Mounts disc images as cdrom0 of a whole machine and compares what each attempt leaves behind:
 * the text printed, the disc that can be read, and the path in the preference. Failures are
 * reported on standard output, so the mount helpers capture it and an empty string stands for
 * success. The machine is new for each test, but the preference belongs to the process-wide
 * CAppConfig, so TearDown has to clear it.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "tests/ps2/disc/DiscTestSupport.h"
#include "tests/ps2/disc/IszWriter.h"

using namespace DiscTestSupport;

namespace
{
	const char SYSTEM_CNF[] = "BOOT2 = cdrom0:\\TEST.ELF;1\r\nVER = 1.00\r\n";

	class Cdrom0MountTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			m_machine = MachineTestSupport::MakeMachine();
		}
		void TearDown() override
		{
			// The next machine's reset must find no disc of this test's.
			m_machine->UnmountCdrom0();
			// The preference outlives the machine; left set, it would name an image in a temporary
			// folder that goes away with this fixture.
			SetPreference("");
		}

		// Gives back the path as UTF-8, the form the mount and the preference take. A folder
		// within the name must exist already, as PathsAreUtf8 arranges.
		std::string Write(const std::string& name, const Bytes& bytes)
		{
			const auto path = m_folder.Path() / Framework::PathFromUtf8(name);
			MachineTestSupport::WriteBytes(path, bytes.data(), bytes.size());
			return Framework::PathToUtf8(path);
		}

		std::string MissingPath()
		{
			return Framework::PathToUtf8(m_folder.Path() / "missing.iso");
		}

		// What mounting prints.
		std::string Mount(const std::string& path)
		{
			testing::internal::CaptureStdout();
			m_machine->MountCdrom0(path);
			return testing::internal::GetCapturedStdout();
		}

		std::string MountFromPreference()
		{
			testing::internal::CaptureStdout();
			m_machine->MountCdrom0FromPreference();
			return testing::internal::GetCapturedStdout();
		}

		// The lookup's result is used unchecked, so the preference has to be registered before
		// this is called.
		static std::string Preference()
		{
			return CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH)->GetValue();
		}

		static void SetPreference(const std::string& path)
		{
			CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH)->SetValue(path.c_str());
		}

		// Reading a file through the mounted image proves more than a non-null disc does. The "(no
		// disc)" answer also covers a disc on which the file can't be opened, so a comparison with
		// SYSTEM_CNF fails either way.
		std::string SystemCnf()
		{
			CISO9660* disc = m_machine->GetCdrom0();
			auto file = disc ? disc->Open("\\SYSTEM.CNF") : nullptr;
			return file ? ReadAll(*file) : "(no disc)";
		}

		TestSupport::CTempDirectory m_folder;
		std::unique_ptr<CPS2VM> m_machine;
	};
}

TEST_F(Cdrom0MountTest, APlainImageMountsAndThePathIsKept)
{
	const std::string path = Write("disc.iso", TestDisc());
	EXPECT_EQ("", Mount(path));
	EXPECT_EQ(SYSTEM_CNF, SystemCnf());
	EXPECT_EQ(path, Preference());
	m_machine->UnmountCdrom0();
	EXPECT_EQ(nullptr, m_machine->GetCdrom0());
	EXPECT_EQ(path, Preference());
}

TEST_F(Cdrom0MountTest, CompressedImagesAreKnownByTheirNameInAnyCase)
{
	const Bytes compressed = IszWriter::Compress(TestDisc(), 0x8000, IszWriter::MODE_ZLIB);
	// The last name has two extensions: the final one decides, and the ".iso" before it doesn't
	// make the image a plain one.
	for(const char* name : {"disc.isz", "DISC.ISZ", "disc.iso.IsZ"})
	{
		// Emptied first, so that a disc read below can't be the one left from the previous name.
		m_machine->UnmountCdrom0();
		EXPECT_EQ("", Mount(Write(name, compressed))) << name;
		EXPECT_EQ(SYSTEM_CNF, SystemCnf()) << name;
	}
	// By any other name it is taken for a plain image, which it is not.
	m_machine->UnmountCdrom0();
	EXPECT_EQ("PS2VM: Error mounting cdrom0 device: Invalid ISO9660 Volume Descriptor.\r\n",
	          Mount(Write("disc.iso", compressed)));
	EXPECT_EQ(nullptr, m_machine->GetCdrom0());
}

TEST_F(Cdrom0MountTest, FailuresArePrintedAndLeaveCdrom0Empty)
{
	Bytes damaged = IszWriter::Compress(TestDisc(), 0x8000, IszWriter::MODE_ZLIB);
	// With these four header bytes at zero the reader reports the block table as absent, although
	// the rest of the file is unchanged.
	damaged[35] = damaged[36] = damaged[37] = damaged[38] = 0;
	const struct
	{
		std::string path;
		const char* error;
	} cases[] = {
	    {MissingPath(), "Invalid file handle."},
	    {Write("raw.bin", RawSectors(TestDisc())), "Invalid ISO9660 Volume Descriptor."},
	    {Write("empty.iso", Bytes()), "Invalid ISO9660 Volume Descriptor."},
	    {Write("damaged.isz", damaged), "Block Descriptor Table not present."},
	    {MissingPath() + ".isz", "Invalid file handle."},
	    {"\\\\.", "Invalid drive path."},
#ifdef _WIN32
	    // The letter before A, which names no drive: the read finds no disc.
	    {"\\\\.\\@:", "Invalid ISO9660 Volume Descriptor."},
#else
	    {"\\\\.\\E:", "Drives are read by their letter on Windows only."},
#endif
	};
	for(const auto& test : cases)
	{
		m_machine->UnmountCdrom0();
		EXPECT_EQ("PS2VM: Error mounting cdrom0 device: " + std::string(test.error) + "\r\n", Mount(test.path))
		    << test.path;
		EXPECT_EQ(nullptr, m_machine->GetCdrom0()) << test.path;
		// The path is kept even when the mount fails, so the preference can't be taken as a sign
		// that a disc is present.
		EXPECT_EQ(test.path, Preference()) << test.path;
	}
}

TEST_F(Cdrom0MountTest, AnEmptyPathMountsNothingAndIsKept)
{
	// Puts a real path in the preference first; without it, finding an empty one at the end would
	// prove nothing.
	Mount(Write("disc.iso", TestDisc()));
	m_machine->UnmountCdrom0();
	EXPECT_EQ("", Mount(""));
	EXPECT_EQ(nullptr, m_machine->GetCdrom0());
	EXPECT_EQ("", Preference());
}

TEST_F(Cdrom0MountTest, ThePreferenceIsMountedAfterAnUnmount)
{
	const std::string path = Write("disc.iso", TestDisc());
	SetPreference(path);
	EXPECT_EQ("", MountFromPreference());
	EXPECT_EQ(SYSTEM_CNF, SystemCnf());
	// Mounted again from the same path: the old image goes first.
	EXPECT_EQ("", MountFromPreference());
	EXPECT_EQ(SYSTEM_CNF, SystemCnf());

	// The good image is still mounted here, so the null disc below shows that a failed mount drops
	// the old image instead of keeping it.
	SetPreference(MissingPath());
	EXPECT_EQ("PS2VM: Error mounting cdrom0 device: Invalid file handle.\r\n", MountFromPreference());
	EXPECT_EQ(nullptr, m_machine->GetCdrom0());
	// Mounting stores its path in the preference, so the preference must be emptied after this
	// call, not before. The disc is back in place for the empty path to remove.
	Mount(path);
	SetPreference("");
	EXPECT_EQ("", MountFromPreference());
	EXPECT_EQ(nullptr, m_machine->GetCdrom0());
	EXPECT_EQ("", Preference());
}

TEST_F(Cdrom0MountTest, PathsAreUtf8)
{
	// The bytes C3 A9 are one accented letter in UTF-8, so a path handled in another encoding
	// would miss the folder. The space is tested along with it.
	const std::string folder = "disque \xC3\xA9t\xC3\xA9";
	std::filesystem::create_directories(m_folder.Path() / Framework::PathFromUtf8(folder));
	const std::string path = Write(folder + "/disc.iso", TestDisc());
	EXPECT_EQ("", Mount(path));
	EXPECT_EQ(SYSTEM_CNF, SystemCnf());
	EXPECT_EQ(path, Preference());
}
