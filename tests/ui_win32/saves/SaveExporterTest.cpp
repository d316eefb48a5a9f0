/*
 * Compares exported .psu dumps with ones built here from SaveFixtures headers, and checks the
 * conversion of Unix seconds to UTC calendar fields. Each export test fills a folder in a
 * temporary directory, runs ExportPSU into a memory stream and examines the bytes: the first
 * compares the whole dump, the second its size and two header fields. Modification times have to
 * be set after the writing is done, because creating a file also changes the time of its folder.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "SaveFixtures.h"
#include "framework/MemStream.h"
#include "framework/Platform.h"
#include "tests/TestSupport.h"
#include "ui_win32/saves/SaveExporter.h"

using namespace SaveFixtures;
using TestSupport::CTempDirectory;
using TestSupport::WriteFile;

namespace
{
	uint32_t Get32(const uint8_t* bytes)
	{
		// Little-endian. The cast keeps the last shift unsigned: as an int, a top byte of 0x80 or
		// more would be shifted into the sign bit.
		return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
	}

	// A .psu time as its eight bytes.
	Bytes TimeBytes(int second, int minute, int hour, int day, int month, int year)
	{
		// The year takes two bytes, low byte first: 2009 is 0x07D9, stored as D9 07.
		return {0,
		        static_cast<uint8_t>(second),
		        static_cast<uint8_t>(minute),
		        static_cast<uint8_t>(hour),
		        static_cast<uint8_t>(day),
		        static_cast<uint8_t>(month),
		        static_cast<uint8_t>(year),
		        static_cast<uint8_t>(year >> 8)};
	}

	// A header as its 512 bytes: every byte not listed is 0.
	Bytes ExpectedHeader(uint16_t mode, uint32_t size, const Bytes& time, uint32_t cluster, const std::string& name)
	{
		// PsuHeader leaves both times zero, so they are filled in afterwards. The time must be
		// exactly eight bytes, or the first copy would run into the cluster at 0x10.
		Bytes header = PsuHeader(mode, size, name, cluster);
		std::copy(time.begin(), time.end(), header.begin() + 0x08);
		std::copy(time.begin(), time.end(), header.begin() + 0x18);
		return header;
	}
}

TEST(SaveExporterTest, PsuTimesAreUtcCalendarFields)
{
	struct CASE
	{
		int64_t seconds;
		Bytes time;
	};
	// The case -1 lies before the epoch: the conversion has to round down to the previous day, not
	// towards zero, to reach 23:59:59 on 31 December 1969.
	const CASE cases[] = {
	    {0, TimeBytes(0, 0, 0, 1, 1, 1970)},
	    // 2009-08-04 21:05:33, 2000-02-29 (a leap day of a century year),
	    // 2099-12-31 23:59:59.
	    {1249419933, TimeBytes(33, 5, 21, 4, 8, 2009)},
	    {951782400, TimeBytes(0, 0, 0, 29, 2, 2000)},
	    {4102444799LL, TimeBytes(59, 59, 23, 31, 12, 2099)},
	    {-1, TimeBytes(59, 59, 23, 31, 12, 1969)},
	};
	for(const CASE& test : cases)
	{
		CSaveExporter::PSUTIME time = CSaveExporter::ToPsuTime(test.seconds);
		Bytes bytes = {time.unused,
		               time.second,
		               time.minute,
		               time.hour,
		               time.day,
		               time.month,
		               static_cast<uint8_t>(time.year),
		               static_cast<uint8_t>(time.year >> 8)};
		EXPECT_EQ(test.time, bytes) << test.seconds;
	}
}

TEST(SaveExporterTest, DumpHoldsTheFolderItsFilesAndTheirClusterFill)
{
	CTempDirectory card;
	std::filesystem::path folder = card.Path() / "BESLES-55555SAVE";
	// Neither "sub" nor the file in it may appear in the dump or in the folder's entry count.
	std::filesystem::create_directories(folder / "sub");
	WriteFile(folder / "sub" / "inside", "not exported");
	const std::pair<const char*, size_t> files[] = {{"empty", 0}, {"whole", 1024}, {"partial", 1500}};
	std::map<std::string, std::string> contents;
	// 2024-03-01 12:00:00 UTC, one second apart each.
	int64_t time = 1709294400;
	for(const auto& file : files)
	{
		std::string data;
		for(size_t i = 0; i < file.second; i++)
		{
			// The size is part of the pattern, so "whole" and "partial" differ from their first
			// byte and swapped contents would show.
			data += static_cast<char>((i * 7 + file.second) & 0xFF);
		}
		contents[file.first] = data;
		WriteFile(folder / file.first, data);
		ASSERT_TRUE(Framework::Platform::SetLastWriteTime(folder / file.first, ++time));
	}
	// Set last, since creating the files above has changed the folder's own time.
	ASSERT_TRUE(Framework::Platform::SetLastWriteTime(folder, 1709294400));

	Framework::CMemStream stream;
	CSaveExporter::ExportPSU(stream, folder);
	Bytes dump(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());

	Bytes expected;
	auto append = [&](const Bytes& bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
	Bytes folderTime = TimeBytes(0, 0, 12, 1, 3, 2024);
	// The count 5 is the three files plus "." and "..".
	append(ExpectedHeader(0x8427, 5, folderTime, 397, "BESLES-55555SAVE"));
	append(ExpectedHeader(0x8427, 0, folderTime, 0, "."));
	append(ExpectedHeader(0x8427, 0, folderTime, 0, ".."));
	// In listing order; the cluster counter starts at 399 and grows by
	// each file's clusters rounded up (0, 1 and 2 clusters).
	uint32_t cluster = 399;
	std::vector<uint32_t> clusters;
	std::vector<std::string> names;
	// The order of a directory listing is unspecified, so the expected dump follows the listing
	// found here instead of the order of creation.
	for(const auto& entry : std::filesystem::directory_iterator(folder))
	{
		if(!entry.is_regular_file())
		{
			continue;
		}
		std::string name = entry.path().filename().string();
		const std::string& data = contents.at(name);
		int second = 0;
		for(size_t i = 0; i < std::size(files); i++)
		{
			if(name == files[i].first)
			{
				second = static_cast<int>(i) + 1;
			}
		}
		append(ExpectedHeader(0x8497, static_cast<uint32_t>(data.size()), TimeBytes(second, 0, 12, 1, 3, 2024), cluster,
		                      name));
		append(BytesOf(data));
		// 1024, 1024 and 548 zero bytes for the sizes 0, 1024 and 1500.
		size_t fill = (data.size() == 1500) ? 548 : 1024;
		// A size that already fills its clusters still gets 1024 zeros; 1500 leaves 476 bytes in
		// its last cluster, hence 548.
		expected.insert(expected.end(), fill, 0);
		clusters.push_back(cluster);
		names.push_back(name);
		cluster += (data.size() == 0) ? 0 : (data.size() == 1024) ? 1 : 2;
	}
	ASSERT_EQ(3U, clusters.size());
	// The literal numbers hold for this order only. The empty file takes no cluster, so it shares
	// 399 with the file after it.
	if(names == std::vector<std::string>{"empty", "whole", "partial"})
	{
		EXPECT_EQ((std::vector<uint32_t>{399, 399, 400}), clusters);
	}
	// Six headers (folder, ".", ".." and three files), then 0 + 1024, 1024 + 1024 and 1500 + 548
	// bytes.
	EXPECT_EQ(6U * 512 + 1024 + 2048 + 2048, expected.size());
	ASSERT_EQ(expected.size(), dump.size());
	EXPECT_TRUE(expected == dump);
	EXPECT_EQ(5U, Get32(dump.data() + 4));
}

TEST(SaveExporterTest, SingleFileStartsAtCluster399)
{
	CTempDirectory card;
	std::filesystem::path folder = card.Path() / "S";
	std::filesystem::create_directories(folder);
	WriteFile(folder / "f", std::string(1500, 'x'));
	Framework::CMemStream stream;
	CSaveExporter::ExportPSU(stream, folder);
	ASSERT_EQ(4U * 512 + 2048, stream.GetSize());
	// Three headers precede the file's own, and its cluster field is at 0x10.
	EXPECT_EQ(399U, Get32(stream.GetBuffer() + 3 * 512 + 0x10));
	EXPECT_EQ(3U, Get32(stream.GetBuffer() + 4));
}
