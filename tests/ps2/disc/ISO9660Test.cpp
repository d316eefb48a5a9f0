#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "ps2/disc/ISO9660.h"
#include "tests/TestSupport.h"
#include "tests/ps2/disc/DiscTestSupport.h"
#ifdef _WIN32
#include <windows.h>
#include "framework/win32/VolumeStream.h"
#endif

using namespace DiscTestSupport;

namespace
{
	const char SYSTEM_CNF[] = "BOOT2 = cdrom0:\\TEST.ELF;1\r\nVER = 1.00\r\n";

	std::unique_ptr<CISO9660> Mount(Bytes image)
	{
		return std::make_unique<CISO9660>(StreamOf(std::move(image)));
	}

	std::string Contents(CISO9660& iso, const char* path)
	{
		auto file = iso.Open(path);
		return file ? ReadAll(*file) : "(not found)";
	}

	// Where the image holds the directory record of a name (found by its
	// name, which follows the record's 33 fixed bytes).
	size_t RecordOffset(const Bytes& image, const std::string& name)
	{
		auto found = std::search(image.begin(), image.end(), name.begin(), name.end());
		EXPECT_NE(image.end(), found) << name;
		size_t offset = static_cast<size_t>(found - image.begin()) - ISO9660::CDirectoryRecord::NAME_OFFSET;
		EXPECT_EQ(name.size(), image[offset + 32]) << name;
		return offset;
	}

	uint32_t ReadWord(const Bytes& image, size_t offset)
	{
		return image[offset] | (image[offset + 1] << 8) | (image[offset + 2] << 16) |
		       (static_cast<uint32_t>(image[offset + 3]) << 24);
	}

	void Put32(Bytes& image, size_t offset, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
		}
	}

	uint32_t DirectoryLocation(CISO9660& iso, const std::vector<std::string>& path)
	{
		const auto& table = iso.GetPathTable();
		unsigned int directory = table.GetRootDirectoryNumber();
		for(const auto& name : path)
		{
			directory = table.FindDirectory(directory, name);
		}
		uint32_t location = 0;
		EXPECT_TRUE(table.GetDirectoryLocation(directory, location));
		return location;
	}

	bool SectorHolds(CISO9660& iso, uint64_t sector, const std::string& text)
	{
		uint8_t buffer[SECTOR];
		iso.ReadBlock(sector, buffer);
		return std::search(buffer, buffer + SECTOR, text.begin(), text.end()) != buffer + SECTOR;
	}
}

TEST(ISO9660Test, MountsThePrimaryVolumeDescriptor)
{
	auto iso = Mount(TestDisc());
	const auto& descriptor = iso->GetVolumeDescriptor();
	EXPECT_EQ(1, descriptor.GetType());
	EXPECT_STREQ("CD001", descriptor.GetStandardId());
	// Padded with blanks to its 32 characters.
	EXPECT_EQ("TARVEX" + std::string(26, ' '), descriptor.GetVolumeId());
	// The root, DATA, MANY and DATA/SUB, with the root first.
	EXPECT_EQ(4U, iso->GetPathTable().GetRecordCount());
	EXPECT_EQ(1U, iso->GetPathTable().GetRootDirectoryNumber());
}

TEST(ISO9660Test, PathsFindTheirFile)
{
	auto iso = Mount(TestDisc());
	const struct
	{
		const char* path;
		std::string contents;
	} cases[] = {
	    {"SYSTEM.CNF", SYSTEM_CNF},
	    {"/SYSTEM.CNF", SYSTEM_CNF},
	    {"\\SYSTEM.CNF", SYSTEM_CNF},
	    {"system.cnf", SYSTEM_CNF},
	    {"SYSTEM.CNF;1", SYSTEM_CNF},
	    {"/SYSTEM.CNF;1", SYSTEM_CNF},
	    // The disc's "README.;1", asked for with and without its dot.
	    {"README", "no extension\n"},
	    {"readme.", "no extension\n"},
	    {"README.;1", "no extension\n"},
	    {"DATA/FILE.BIN", FileBinContents()},
	    {"/data/file.bin;1", FileBinContents()},
	    {"DATA/SUB/DEEP.TXT", "deep\n"},
	    {"/Data/Sub/deep.txt", "deep\n"},
	    // A file that bears a directory's name.
	    {"DATA/SUB/DATA", "not a directory\n"},
	    {"MANY/F00.TXT", "file 00\n"},
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.contents, Contents(*iso, test.path)) << test.path;
		ISO9660::CDirectoryRecord record;
		EXPECT_TRUE(iso->GetFileRecord(test.path, record)) << test.path;
		EXPECT_FALSE(record.IsDirectory()) << test.path;
		EXPECT_EQ(test.contents.size(), record.GetDataLength()) << test.path;
	}
}

TEST(ISO9660Test, PathsThatNameNoFileFindNothing)
{
	auto iso = Mount(TestDisc());
	const char* const paths[] = {
	    // Never a prefix or an extension of a name.
	    "SYSTEM.CN", "SYSTEM", "SYSTEM.CNFX", "SYSTEM.CNF;1X", "SYSTEM.CNF.X", "READ", "F00.TXT",
	    // Directories are no files.
	    "DATA", "/DATA", "DATA/SUB", "MANY/.",
	    // Empty names, missing directories, a file as a directory.
	    "", "/", "DATA/", "MISSING/SYSTEM.CNF", "SYSTEM.CNF/X", "DATA//FILE.BIN", "MANY/F60.TXT",
	    // '\' separates nothing but a leading one.
	    "DATA\\FILE.BIN", "//SYSTEM.CNF"};
	for(const char* path : paths)
	{
		ISO9660::CDirectoryRecord record;
		EXPECT_FALSE(iso->GetFileRecord(path, record)) << path;
		EXPECT_EQ(nullptr, iso->Open(path)) << path;
	}
}

TEST(ISO9660Test, FilesInEverySectorOfADirectoryAreFound)
{
	auto iso = Mount(TestDisc());
	uint32_t many = DirectoryLocation(*iso, {"MANY"});
	// The image lays the 60 records over four sectors.
	ASSERT_TRUE(SectorHolds(*iso, many, "F00.TXT;1"));
	ASSERT_TRUE(SectorHolds(*iso, many + 1, "F16.TXT;1"));
	ASSERT_TRUE(SectorHolds(*iso, many + 3, "F59.TXT;1"));
	ASSERT_FALSE(SectorHolds(*iso, many, "F59.TXT;1"));
	for(int i = 0; i < 60; i++)
	{
		char path[32];
		char contents[16];
		snprintf(path, sizeof(path), "MANY/F%02d.TXT", i);
		snprintf(contents, sizeof(contents), "file %02d\n", i);
		EXPECT_EQ(contents, Contents(*iso, path)) << path;
	}
}

TEST(ISO9660Test, ReadsStopAtTheFilesEnd)
{
	auto iso = Mount(TestDisc());
	const std::string expected = FileBinContents();
	auto file = iso->Open("DATA/FILE.BIN");
	ASSERT_NE(nullptr, file);
	EXPECT_EQ(6000U, file->GetLength());

	// Across the first sector's end.
	char bytes[100] = {};
	file->Seek(2040, Framework::FromStart);
	EXPECT_EQ(16U, file->Read(bytes, 16));
	EXPECT_EQ(expected.substr(2040, 16), std::string(bytes, 16));
	EXPECT_FALSE(file->IsEOF());

	// At the end: the 10 bytes left, then nothing.
	file->Seek(5990, Framework::FromStart);
	memset(bytes, 'x', sizeof(bytes));
	EXPECT_EQ(10U, file->Read(bytes, sizeof(bytes)));
	EXPECT_EQ(expected.substr(5990), std::string(bytes, 10));
	EXPECT_EQ('x', bytes[10]);
	EXPECT_TRUE(file->IsEOF());
	EXPECT_EQ(6000U, file->Tell());
	EXPECT_EQ(0U, file->Read(bytes, sizeof(bytes)));

	// A short file ends inside its sector: nothing of the sector after it.
	auto readme = iso->Open("README");
	ASSERT_NE(nullptr, readme);
	EXPECT_EQ("no extension\n", ReadAll(*readme, 4096));
}

TEST(ISO9660Test, SeeksFromEachOrigin)
{
	auto iso = Mount(TestDisc());
	const std::string expected = FileBinContents();
	auto file = iso->Open("DATA/FILE.BIN");
	ASSERT_NE(nullptr, file);
	const struct
	{
		int64_t offset;
		Framework::StreamSeekOrigin origin;
		uint64_t position;
	} seeks[] = {
	    {4100, Framework::FromStart, 4100}, {-100, Framework::FromCurrent, 4000}, {5, Framework::FromCurrent, 4005},
	    {-5, Framework::FromEnd, 5995},     {-7000, Framework::FromEnd, 0},       {0, Framework::FromEnd, 6000},
	    {-1, Framework::FromCurrent, 5999},
	};
	for(const auto& seek : seeks)
	{
		file->Seek(seek.offset, seek.origin);
		EXPECT_EQ(seek.position, file->Tell()) << seek.offset;
		char byte = 0;
		EXPECT_EQ(seek.position < 6000 ? 1U : 0U, file->Read(&byte, 1)) << seek.offset;
		if(seek.position < 6000)
		{
			EXPECT_EQ(expected[seek.position], byte) << seek.offset;
		}
		file->Seek(-static_cast<int64_t>(seek.position < 6000), Framework::FromCurrent);
	}
	// Past the end a read gives nothing and the position is the end.
	file->Seek(100, Framework::FromEnd);
	EXPECT_TRUE(file->IsEOF());
	EXPECT_EQ(6000U, file->Tell());
	char byte = 0;
	EXPECT_EQ(0U, file->Read(&byte, 1));
	// Read-only.
	EXPECT_EQ(~0ULL, file->Write("x", 1));
}

TEST(ISO9660Test, ReadBlockReadsRawSectors)
{
	const Bytes image = TestDisc();
	auto iso = Mount(image);
	uint8_t sector[SECTOR];
	EXPECT_TRUE(iso->ReadBlock(16, sector));
	EXPECT_EQ(0, memcmp(image.data() + 16 * SECTOR, sector, SECTOR));
	uint64_t last = image.size() / SECTOR - 1;
	EXPECT_TRUE(iso->ReadBlock(last, sector));
	EXPECT_EQ(0, memcmp(image.data() + last * SECTOR, sector, SECTOR));
	// Past the image: zeros.
	memset(sector, 0xAA, sizeof(sector));
	EXPECT_FALSE(iso->ReadBlock(last + 1, sector));
	EXPECT_TRUE(std::all_of(sector, sector + SECTOR, [](uint8_t byte) { return byte == 0; }));
	EXPECT_FALSE(iso->ReadBlock(~0ULL, sector));
}

TEST(ISO9660Test, ImagesThatAreNoDiscAreRefused)
{
	const Bytes image = TestDisc();
	Bytes secondary = image;
	secondary[0x8000] = 2;
	Bytes otherStandard = image;
	otherStandard[0x8005] = '2';
	const struct
	{
		const char* name;
		Bytes image;
	} cases[] = {
	    {"2,352-byte sectors", RawSectors(image)},
	    {"empty", Bytes()},
	    {"ends inside the descriptor", Bytes(image.begin(), image.begin() + 0x8000 + 100)},
	    {"secondary descriptor", secondary},
	    {"CD002", otherStandard},
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ("Invalid ISO9660 Volume Descriptor.", TestSupport::RuntimeErrorOf([&]() { Mount(test.image); }))
		    << test.name;
	}
	EXPECT_EQ("Null base stream supplied.", TestSupport::RuntimeErrorOf([&]() { CISO9660 iso(nullptr); }));
}

TEST(ISO9660Test, PathTablePastTheImageIsRefused)
{
	const Bytes image = TestDisc();
	const uint32_t table = ReadWord(image, 0x8000 + 140);
	// The size the descriptor gives (the reader goes by the end marker).
	const uint32_t tableSize = ReadWord(image, 0x8000 + 132);
	Bytes farTable = image;
	Put32(farTable, 0x8000 + 140, 0x7FFFFFFF);
	// Cut inside the table's second record, and just before its end marker.
	Bytes cut(image.begin(), image.begin() + table * SECTOR + 14);
	Bytes unterminated(image.begin(), image.begin() + table * SECTOR + tableSize);
	const Bytes* cases[] = {&farTable, &cut, &unterminated};
	for(const Bytes* test : cases)
	{
		EXPECT_EQ("ISO9660 path table runs past the end of the image.",
		          TestSupport::RuntimeErrorOf([&]() { Mount(*test); }));
	}
	Bytes terminated(image.begin(), image.begin() + table * SECTOR + tableSize + 1);
	EXPECT_EQ("(no exception)", TestSupport::RuntimeErrorOf([&]() { Mount(terminated); }));
}

TEST(ISO9660Test, DirectoryDataPastTheImageEndsTheSearch)
{
	Bytes image = TestDisc();
	const uint32_t many = DirectoryLocation(*Mount(image), {"MANY"});
	// The path table moves to sector 17 and the image ends after MANY's
	// second sector: the records there are found, the later ones not.
	const uint32_t table = ReadWord(image, 0x8000 + 140);
	const uint32_t tableSize = ReadWord(image, 0x8000 + 132);
	std::fill(image.begin() + 17 * SECTOR, image.begin() + 18 * SECTOR, 0);
	std::copy(image.begin() + table * SECTOR, image.begin() + table * SECTOR + tableSize, image.begin() + 17 * SECTOR);
	Put32(image, 0x8000 + 140, 17);
	ASSERT_LT(17U, many);
	auto iso = Mount(Bytes(image.begin(), image.begin() + (many + 2) * SECTOR));
	ISO9660::CDirectoryRecord record;
	EXPECT_TRUE(iso->GetFileRecord("MANY/F20.TXT", record));
	EXPECT_FALSE(iso->GetFileRecord("MANY/F40.TXT", record));
	EXPECT_FALSE(iso->GetFileRecord("MANY/F59.TXT", record));
	// A file whose data lies past the end reads nothing.
	auto file = iso->Open("MANY/F20.TXT");
	ASSERT_NE(nullptr, file);
	char bytes[8];
	EXPECT_EQ(0U, file->Read(bytes, sizeof(bytes)));
	EXPECT_TRUE(file->IsEOF());

	// A directory length reaching past the end (MANY's "." record says
	// 4 GiB) ends the search there too.
	Bytes longDirectory = TestDisc();
	Put32(longDirectory, many * SECTOR + 10, 0xFFFFFFFF);
	auto longIso = Mount(longDirectory);
	EXPECT_TRUE(longIso->GetFileRecord("MANY/F59.TXT", record));
	EXPECT_FALSE(longIso->GetFileRecord("MANY/F60.TXT", record));
}

TEST(ISO9660Test, DamagedRecordsEndTheSearch)
{
	Bytes image = TestDisc();
	size_t system = RecordOffset(image, "SYSTEM.CNF;1");
	// A name longer than its record.
	image[system + 32] = 200;
	auto iso = Mount(image);
	ISO9660::CDirectoryRecord record;
	EXPECT_FALSE(iso->GetFileRecord("SYSTEM.CNF", record));
	EXPECT_TRUE(iso->GetFileRecord("README", record));

	// A record running past its sector's end, in the padding after MANY's
	// F32 (the last record of the directory's second sector).
	Bytes longRecord = TestDisc();
	size_t last = RecordOffset(longRecord, "F32.TXT;1");
	size_t padding = last + longRecord[last];
	size_t sectorEnd = (last / SECTOR + 1) * SECTOR;
	ASSERT_LT(padding, sectorEnd);
	ASSERT_EQ(0, longRecord[padding]);
	longRecord[padding] = static_cast<uint8_t>(sectorEnd - padding + 1);
	longRecord[padding + 32] = 1;
	auto longIso = Mount(longRecord);
	EXPECT_TRUE(longIso->GetFileRecord("MANY/F32.TXT", record));
	EXPECT_FALSE(longIso->GetFileRecord("MANY/F33.TXT", record));
}

namespace
{
	// The disc's image at the start, and one more sector of known bytes
	// far beyond 4 GiB; zeros between.
	class CFarSectorStream : public Framework::CStream
	{
	public:
		CFarSectorStream(Bytes image, uint64_t farSector)
		    : m_image(std::move(image))
		    , m_farStart(farSector * SECTOR)
		{
		}
		void Seek(int64_t offset, Framework::StreamSeekOrigin origin) override
		{
			m_position = (origin == Framework::FromStart) ? offset : m_position + offset;
		}
		uint64_t Tell() override
		{
			return m_position;
		}
		uint64_t Read(void* buffer, uint64_t size) override
		{
			auto output = static_cast<uint8_t*>(buffer);
			uint64_t end = m_farStart + SECTOR;
			uint64_t count = (m_position < end) ? std::min(size, end - m_position) : 0;
			for(uint64_t i = 0; i < count; i++, m_position++)
			{
				if(m_position < m_image.size())
				{
					output[i] = m_image[static_cast<size_t>(m_position)];
				}
				else
				{
					output[i] =
					    (m_position >= m_farStart) ? static_cast<uint8_t>('A' + (m_position - m_farStart) % 26) : 0;
				}
			}
			return count;
		}
		uint64_t Write(const void*, uint64_t) override
		{
			return 0;
		}
		bool IsEOF() override
		{
			return m_position >= m_farStart + SECTOR;
		}

	private:
		Bytes m_image;
		uint64_t m_farStart;
		uint64_t m_position = 0;
	};
}

TEST(ISO9660Test, SectorOffsetsReachBeyondFourGibibytes)
{
	// SYSTEM.CNF moved to sector 0x200001, byte 0x100000800: a 32-bit
	// offset would wrap to sector 1, which holds zeros.
	Bytes image = TestDisc();
	size_t record = RecordOffset(image, "SYSTEM.CNF;1");
	Put32(image, record + 2, 0x200001);
	CISO9660 iso(std::make_unique<CFarSectorStream>(image, 0x200001));
	EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", Contents(iso, "SYSTEM.CNF"));
	uint8_t sector[SECTOR];
	EXPECT_TRUE(iso.ReadBlock(0x200001, sector));
	EXPECT_EQ('B', sector[1]);
}

#ifdef _WIN32
TEST(ISO9660Test, ReadsADriveThroughTheVolumeStream)
{
	// A file stands in for the drive: the same handle calls.
	TestSupport::CTempDirectory folder;
	const auto path = folder.Path() / "drive.iso";
	TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(g_testDisc), g_testDisc_SIZE));
	HANDLE device = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
	                            FILE_ATTRIBUTE_READONLY, nullptr);
	ASSERT_NE(INVALID_HANDLE_VALUE, device);
	CISO9660 iso(std::make_unique<Framework::Win32::CVolumeStream>(device));
	EXPECT_EQ(SYSTEM_CNF, Contents(iso, "\\SYSTEM.CNF"));
	EXPECT_EQ(FileBinContents(), Contents(iso, "/DATA/FILE.BIN"));
}

TEST(ISO9660Test, ADriveThatCantBeOpenedIsNoDisc)
{
	// '@' is the letter before A: no drive has it.
	EXPECT_EQ(
	    "Invalid ISO9660 Volume Descriptor.",
	    TestSupport::RuntimeErrorOf([]() { CISO9660 iso(std::make_unique<Framework::Win32::CVolumeStream>('@')); }));
}
#endif
