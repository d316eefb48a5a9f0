#pragma once

#include <cstdint>
#include <filesystem>
#include "framework/Stream.h"

// Writes a save folder as a ".psu" dump (the EMS Memory Adapter's format).
class CSaveExporter
{
public:
	// A ".psu" time: byte 0 is 0, then seconds, minutes, hours, day of the
	// month (1-31), month (1-12) and the year as a little-endian uint16.
	struct PSUTIME
	{
		uint8_t unused;
		uint8_t second;
		uint8_t minute;
		uint8_t hour;
		uint8_t day;
		uint8_t month;
		uint16_t year;
	};
	static_assert(sizeof(PSUTIME) == 8, "a .psu time is 8 bytes");

	// The folder's files, not its sub-folders, in listing order. The caller
	// opens and closes the stream; a write that fails throws "Error while
	// writing to stream.".
	static void ExportPSU(Framework::CStream& output, const std::filesystem::path& savePath);

	// Seconds since 1970-01-01 as a UTC time.
	static PSUTIME ToPsuTime(int64_t seconds);
};
