/*
 * Turns a save folder into one flat ".psu" stream of fixed 512-byte headers, file data and zero
 * padding. ExportPSU first collects the regular files, because the folder's header states how many
 * entries follow, then writes the folder, "." and ".." headers and, for each file, its header, its
 * bytes and its padding. Every byte goes out through WriteAll, so a short write ends the export
 * with an exception. Trouble reading a source file doesn't stop it: the size recorded in the list
 * decides how many bytes are written.
 */
#include "ui_win32/saves/SaveExporter.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "ui_win32/saves/StreamReads.h"

namespace
{
	const uint16_t MODE_DIRECTORY = 0x8427;
	const uint16_t MODE_FILE = 0x8497;
	const uint32_t DIRECTORY_FIRST_CLUSTER = 397;
	const uint32_t FILES_FIRST_CLUSTER = 399;
	const size_t HEADER_SIZE = 512;
	const size_t NAME_OFFSET = 0x40;
	const size_t NAME_SIZE = 448;
	const uint32_t CLUSTER_SIZE = 1024;
	const size_t COPY_CHUNK_SIZE = 4096;

	void WriteAll(Framework::CStream& output, const void* data, size_t size)
	{
		if(output.Write(data, size) != size)
		{
			throw std::runtime_error("Error while writing to stream.");
		}
	}

	// Stores the low byte first whatever the host's byte order, as Put32 does.
	void Put16(uint8_t* bytes, uint16_t value)
	{
		bytes[0] = static_cast<uint8_t>(value);
		bytes[1] = static_cast<uint8_t>(value >> 8);
	}

	void Put32(uint8_t* bytes, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			bytes[i] = static_cast<uint8_t>(value >> (8 * i));
		}
	}

	// Fills 8 bytes. The fields are stored one by one and the year through Put16, so the result
	// doesn't depend on how the host lays out the struct.
	void PutTime(uint8_t* bytes, int64_t seconds)
	{
		CSaveExporter::PSUTIME time = CSaveExporter::ToPsuTime(seconds);
		bytes[0] = time.unused;
		bytes[1] = time.second;
		bytes[2] = time.minute;
		bytes[3] = time.hour;
		bytes[4] = time.day;
		bytes[5] = time.month;
		Put16(bytes + 6, time.year);
	}

	void WriteHeader(Framework::CStream& output, uint16_t mode, uint32_t size, int64_t time, uint32_t cluster,
	                 const std::string& name)
	{
		// Starting from zeros gives the fields that aren't set below, and the rest of a short
		// name's field, a defined value.
		uint8_t header[HEADER_SIZE] = {};
		Put16(header + 0x00, mode);
		Put32(header + 0x04, size);
		PutTime(header + 0x08, time);
		Put32(header + 0x10, cluster);
		PutTime(header + 0x18, time);
		// A longer name is cut at 448 bytes, and one that fills the field has no NUL after it, so
		// a reader must bound its search by the field's size.
		memcpy(header + NAME_OFFSET, name.data(), std::min(name.size(), NAME_SIZE));
		WriteAll(output, header, sizeof(header));
	}

	int64_t LastWriteTime(const std::filesystem::path& path)
	{
		// Stays 0, which is dumped as 1970-01-01 00:00:00, unless the call sets it.
		int64_t seconds = 0;
		Framework::Platform::GetLastWriteTime(path, seconds);
		return seconds;
	}

	// A file that can't be opened or read is written as zeros of its
	// recorded length, so the dump keeps its layout.
	void CopyFile(Framework::CStream& output, const std::filesystem::path& path, uint32_t size)
	{
		std::vector<uint8_t> buffer(COPY_CHUNK_SIZE);
		FILE* file = Framework::Platform::OpenFile(path, "rb");
		std::unique_ptr<Framework::CStdStream> input;
		if(file != nullptr)
		{
			input = std::make_unique<Framework::CStdStream>(file);
		}
		uint32_t left = size;
		while(left != 0)
		{
			size_t chunk = std::min<size_t>(left, buffer.size());
			uint64_t readCount = 0;
			if(input != nullptr)
			{
				SaveStreamReads::ReadBytes(*input, buffer.data(), chunk, &readCount);
			}
			size_t read = static_cast<size_t>(readCount);
			if(read < chunk)
			{
				memset(buffer.data() + read, 0, chunk - read);
				// Dropping the input leaves readCount at 0 for the remaining chunks, so they
				// become zeros without another read.
				input.reset();
			}
			WriteAll(output, buffer.data(), chunk);
			left -= static_cast<uint32_t>(chunk);
		}
	}

	struct FILE_ENTRY
	{
		std::filesystem::path path;
		std::string name;
		uint32_t size;
	};
}

void CSaveExporter::ExportPSU(Framework::CStream& output, const std::filesystem::path& savePath)
{
	std::vector<FILE_ENTRY> files;
	for(const auto& entry : std::filesystem::directory_iterator(savePath))
	{
		std::error_code error;
		// With an error code a failed query returns false, so the entry is left out instead of
		// throwing.
		if(!entry.is_regular_file(error))
		{
			continue;
		}
		uintmax_t size = entry.file_size(error);
		// A file whose size can't be read is still listed, with length 0, and so contributes a
		// header and padding only.
		FILE_ENTRY file = {entry.path(), Framework::PathToUtf8(entry.path().filename()),
		                   error ? 0 : static_cast<uint32_t>(size)};
		files.push_back(file);
	}

	int64_t folderTime = LastWriteTime(savePath);
	std::filesystem::path folderName = savePath.filename();
	if(folderName.empty())
	{
		// "card/save/" names its last component with the separator after it.
		folderName = savePath.parent_path().filename();
	}
	// The size of a directory header is a count of entries: three files give 5, with "." and ".."
	// included.
	WriteHeader(output, MODE_DIRECTORY, static_cast<uint32_t>(files.size() + 2), folderTime, DIRECTORY_FIRST_CLUSTER,
	            Framework::PathToUtf8(folderName));
	WriteHeader(output, MODE_DIRECTORY, 0, folderTime, 0, ".");
	WriteHeader(output, MODE_DIRECTORY, 0, folderTime, 0, "..");

	uint32_t cluster = FILES_FIRST_CLUSTER;
	static const uint8_t zeros[CLUSTER_SIZE] = {};
	for(const FILE_ENTRY& file : files)
	{
		WriteHeader(output, MODE_FILE, file.size, LastWriteTime(file.path), cluster, file.name);
		CopyFile(output, file.path, file.size);
		// A size that fills its last cluster is still followed by a whole
		// cluster of zeros.
		WriteAll(output, zeros, CLUSTER_SIZE - (file.size % CLUSTER_SIZE));
		// Rounds up to whole clusters: a file of 1500 bytes at cluster 399 puts the next one at
		// 401.
		cluster += (file.size + CLUSTER_SIZE - 1) / CLUSTER_SIZE;
	}
}

CSaveExporter::PSUTIME CSaveExporter::ToPsuTime(int64_t seconds)
{
	// Days since 1970 to a civil date, proleptic Gregorian.
	int64_t days = seconds / 86400;
	int64_t daySeconds = seconds % 86400;
	// Division truncates toward zero, so times before 1970 need a borrow: -1 gives day 0 and
	// second -1, corrected to day -1 and second 86399, which is 1969-12-31 23:59:59.
	if(daySeconds < 0)
	{
		daySeconds += 86400;
		days--;
	}
	// Counts from 0000-03-01, so a leap day falls at the end of its year. Day 0 becomes 719468:
	// era 4, day 135080 of the era, year 369, day 306 of that year, month index 10, hence
	// 1970-01-01.
	int64_t shifted = days + 719468;
	// An era is 400 years, or 146097 days. The subtraction makes the division round down for
	// negative values too.
	int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
	int64_t dayOfEra = shifted - era * 146097;
	int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
	int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
	// Month 0 is March. The 153 is the length of five months from March on, which repeats the 31,
	// 30, 31, 30, 31 pattern.
	int64_t monthIndex = (5 * dayOfYear + 2) / 153;
	int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
	int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
	// January and February belong to the March-based year before, so they need one more.
	int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

	PSUTIME time = {};
	time.second = static_cast<uint8_t>(daySeconds % 60);
	time.minute = static_cast<uint8_t>((daySeconds / 60) % 60);
	time.hour = static_cast<uint8_t>(daySeconds / 3600);
	time.day = static_cast<uint8_t>(day);
	time.month = static_cast<uint8_t>(month);
	time.year = static_cast<uint16_t>(year);
	return time;
}
