/*
 * Lays out the fixed part of the three zip records so that they can be read and written as plain
 * memory, without converting field by field. Names, extra fields and comments vary in length, so
 * they follow their record in the archive and only their lengths appear here. The assertions at
 * the end stop the build if the layout in memory differs from the stored one.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace Framework
{
	// The records of the zip format, as stored (little-endian, packed).
	namespace Zip
	{
		enum
		{
			// Stored lowest byte first, so 0x04034B50 appears in the archive as 50 4B 03 04, the
			// letters PK followed by 3 and 4.
			LOCAL_FILE_HEADER_SIG = 0x04034B50,
			CENTRAL_DIRECTORY_FILE_HEADER_SIG = 0x02014B50,
			END_OF_CENTRAL_DIR_SIG = 0x06054B50,
			// Ten times the format version: 2.0 is the one that introduced deflate.
			VERSION_20 = 20,
			METHOD_DEFLATE = 8,
		};

#pragma pack(push, 1)
		// Without packing, crc would be aligned to offset 16 instead of following the signature
		// and five 16-bit fields at 4 + 10 = 14.
		struct LOCAL_FILE_HEADER
		{
			uint32_t signature;
			uint16_t versionNeeded;
			uint16_t flags;
			uint16_t compressionMethod;
			uint16_t fileTime;
			uint16_t fileDate;
			uint32_t crc;
			// When this is 0, CZipArchiveReader takes the size from the directory record instead.
			uint32_t compressedSize;
			uint32_t uncompressedSize;
			uint16_t fileNameLength;
			uint16_t extraFieldLength;
		};

		struct CENTRAL_DIRECTORY_FILE_HEADER
		{
			uint32_t signature;
			uint16_t versionMadeBy;
			uint16_t versionNeeded;
			uint16_t flags;
			uint16_t compressionMethod;
			uint16_t fileTime;
			uint16_t fileDate;
			uint32_t crc;
			uint32_t compressedSize;
			uint32_t uncompressedSize;
			uint16_t fileNameLength;
			uint16_t extraFieldLength;
			uint16_t fileCommentLength;
			uint16_t diskNumberStart;
			uint16_t internalFileAttributes;
			uint32_t externalFileAttributes;
			// Where the member's local header starts, counted from the start of the archive.
			uint32_t fileStartOffset;
		};

		struct END_OF_CENTRAL_DIR
		{
			uint32_t signature;
			uint16_t diskNumber;
			uint16_t centralDirDiskNumber;
			uint16_t diskEntryCount;
			uint16_t totalEntryCount;
			uint32_t centralDirSize;
			uint32_t centralDirOffset;
			// A comment of this length may follow, so the record need not be the last 22 bytes of
			// the archive.
			uint16_t commentLength;
		};
#pragma pack(pop)

		static_assert(sizeof(LOCAL_FILE_HEADER) == 30, "local header is 30 bytes");
		static_assert(sizeof(CENTRAL_DIRECTORY_FILE_HEADER) == 46, "directory record is 46 bytes");
		static_assert(sizeof(END_OF_CENTRAL_DIR) == 22, "end record is 22 bytes");
		static_assert(offsetof(LOCAL_FILE_HEADER, crc) == 14, "");
		static_assert(offsetof(LOCAL_FILE_HEADER, compressedSize) == 18, "");
		static_assert(offsetof(LOCAL_FILE_HEADER, fileNameLength) == 26, "");
		static_assert(offsetof(CENTRAL_DIRECTORY_FILE_HEADER, crc) == 16, "");
		static_assert(offsetof(CENTRAL_DIRECTORY_FILE_HEADER, fileNameLength) == 28, "");
		static_assert(offsetof(CENTRAL_DIRECTORY_FILE_HEADER, externalFileAttributes) == 38, "");
		static_assert(offsetof(CENTRAL_DIRECTORY_FILE_HEADER, fileStartOffset) == 42, "");
		static_assert(offsetof(END_OF_CENTRAL_DIR, diskEntryCount) == 8, "");
		static_assert(offsetof(END_OF_CENTRAL_DIR, centralDirSize) == 12, "");
		static_assert(offsetof(END_OF_CENTRAL_DIR, centralDirOffset) == 16, "");
		static_assert(offsetof(END_OF_CENTRAL_DIR, commentLength) == 20, "");
		// On a big-endian host each field would need its bytes swapped, which none of the code
		// using these records does.
		static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the records are read in host order");
	}
}
