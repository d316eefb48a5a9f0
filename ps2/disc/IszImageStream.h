#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include "framework/Stream.h"

// A compressed ".isz" image read as the plain sector image it holds, one
// block decoded at a time: blocks of zeros, stored data, zlib or bzip2
// streams, listed in a masked table of 3-byte descriptors.
class CIszImageStream : public Framework::CStream
{
public:
	enum : uint32_t
	{
		HEADER_SIZE = 48,
		DESCRIPTOR_SIZE = 3,
		// Stored sizes have 22 bits: no block a writer makes is larger.
		MAX_BLOCK_SIZE = 0x400000,
	};

	enum STORAGE_TYPE
	{
		STORAGE_ZERO = 0,
		STORAGE_DATA = 1,
		STORAGE_ZLIB = 2,
		STORAGE_BZ2 = 3,
	};

	// Reads the header from the source's current position and the block
	// table; throws std::runtime_error for a source that is no image this
	// reader can decode.
	explicit CIszImageStream(std::unique_ptr<Framework::CStream> source);
	~CIszImageStream() override;

	CIszImageStream(const CIszImageStream&) = delete;
	CIszImageStream& operator=(const CIszImageStream&) = delete;

	// From the end: the uncompressed size. Positions before the start
	// become 0.
	void Seek(int64_t offset, Framework::StreamSeekOrigin origin) override;
	uint64_t Tell() override;
	// Fewer bytes than asked at the image's end. A block that can't be
	// decoded throws, and the next read tries it again.
	uint64_t Read(void* buffer, uint64_t size) override;
	// Read-only: throws.
	uint64_t Write(const void* buffer, uint64_t size) override;
	bool IsEOF() override;

	uint64_t GetImageSize() const;

private:
	struct HEADER
	{
		uint16_t sectorSize = 0;
		uint32_t totalSectors = 0;
		uint32_t blockCount = 0;
		uint32_t blockSize = 0;
		uint8_t descriptorSize = 0;
		uint32_t descriptorTableOffset = 0;
		uint32_t dataOffset = 0;
	};

	struct BLOCKDESCRIPTOR
	{
		uint32_t size = 0;
		uint8_t storageType = STORAGE_ZERO;
		// Where the block's bytes start in the source.
		uint64_t offset = 0;
	};

	enum : uint64_t
	{
		NO_BLOCK = ~0ULL,
	};

	void ReadHeader();
	void ReadBlockDescriptorTable();
	void LoadBlock();
	// Into a buffer of block size bytes; refuses a size above it.
	void ReadStoredBytes(const BLOCKDESCRIPTOR& descriptor, uint8_t* destination);

	std::unique_ptr<Framework::CStream> m_source;
	HEADER m_header;
	std::vector<BLOCKDESCRIPTOR> m_descriptors;
	uint64_t m_cachedBlock = NO_BLOCK;
	std::vector<uint8_t> m_block;
	std::vector<uint8_t> m_stored;
	uint64_t m_position = 0;
};
