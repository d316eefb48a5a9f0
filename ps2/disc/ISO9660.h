#pragma once

#include <cstdint>
#include <memory>
#include "framework/Stream.h"
#include "ps2/disc/ISO9660_DirectoryRecord.h"
#include "ps2/disc/ISO9660_File.h"
#include "ps2/disc/ISO9660_PathTable.h"
#include "ps2/disc/ISO9660_VolumeDescriptor.h"

// A mounted disc image: any stream whose byte n x 2,048 starts sector n.
// Files are found through the path table and their directory's records.
class CISO9660
{
public:
	enum : uint32_t
	{
		BLOCK_SIZE = 0x800,
	};

	// Reads the volume descriptor and the path table at once; throws
	// std::runtime_error when the image is no ISO9660 disc.
	explicit CISO9660(std::unique_ptr<Framework::CStream> stream);
	~CISO9660();

	CISO9660(const CISO9660&) = delete;
	CISO9660& operator=(const CISO9660&) = delete;

	// Finds a file (never a directory) by its path: components separated by
	// '/', one leading '/' or '\' skipped. Directories on the way match
	// their path table names ignoring case; the file matches the whole name
	// ignoring case and the ";N" version.
	bool GetFileRecord(const char* path, ISO9660::CDirectoryRecord& record);
	// The file as a stream of its own, or null when it isn't found.
	std::unique_ptr<ISO9660::CFile> Open(const char* path);
	// Reads one 2,048-byte sector. A sector that the image doesn't hold
	// whole reads as zeros past its end and gives false.
	bool ReadBlock(uint64_t sector, void* buffer);

	const ISO9660::CVolumeDescriptor& GetVolumeDescriptor() const;
	const ISO9660::CPathTable& GetPathTable() const;

private:
	bool FindInDirectory(uint32_t location, const std::string& name, ISO9660::CDirectoryRecord& record);

	std::unique_ptr<Framework::CStream> m_stream;
	ISO9660::CVolumeDescriptor m_volumeDescriptor;
	ISO9660::CPathTable m_pathTable;
};
