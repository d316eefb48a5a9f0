/*
 * Gives random access to a compressed image by decoding whole blocks and copying from the one last
 * decoded. The constructor reads the header, then the descriptor table, from which it works out
 * where each block's bytes lie in the source. Read then walks the requested range block by block,
 * and LoadBlock decodes a block only when it isn't the one already held. Seek changes just the
 * position in the decoded image; the source is moved when stored bytes are needed.
 */
#include "ps2/disc/IszImageStream.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <bzlib.h>
#include <zlib.h>
#include "ps2/disc/DiscBytes.h"
#include "ps2/disc/StreamPosition.h"

namespace
{
	enum : size_t
	{
		SECTOR_SIZE_OFFSET = 10,
		TOTAL_SECTORS_OFFSET = 12,
		BLOCK_COUNT_OFFSET = 25,
		BLOCK_SIZE_OFFSET = 29,
		DESCRIPTOR_SIZE_OFFSET = 33,
		DESCRIPTOR_TABLE_OFFSET = 35,
		DATA_OFFSET = 43,
	};

	enum : uint32_t
	{
		// A descriptor's 24 bits are a 22-bit stored size below a 2-bit storage type.
		STORED_SIZE_MASK = 0x3FFFFF,
		STORAGE_TYPE_SHIFT = 22,
		// Descriptors are read this many at a time, so that a table can
		// take no more memory than the file holds.
		TABLE_CHUNK_DESCRIPTORS = 0x1000,
	};

	// The table is masked with the complement of the format's signature.
	const char SIGNATURE[] = "IsZ!";
}

CIszImageStream::CIszImageStream(std::unique_ptr<Framework::CStream> source)
    : m_source(std::move(source))
{
	if(!m_source)
	{
		throw std::runtime_error("Null base stream supplied.");
	}
	ReadHeader();
	ReadBlockDescriptorTable();
	// Sized only after ReadHeader has limited the block size, so a bad header can't ask for a huge
	// buffer. Both buffers are one block long, which is the limit ReadStoredBytes enforces.
	m_block.resize(m_header.blockSize);
	m_stored.resize(m_header.blockSize);
}

CIszImageStream::~CIszImageStream() = default;

void CIszImageStream::ReadHeader()
{
	uint8_t header[HEADER_SIZE] = {};
	if(m_source->Read(header, HEADER_SIZE) != HEADER_SIZE)
	{
		throw std::runtime_error("Image header is incomplete.");
	}
	m_header.sectorSize = DiscBytes::Read16(header + SECTOR_SIZE_OFFSET);
	m_header.totalSectors = DiscBytes::Read32(header + TOTAL_SECTORS_OFFSET);
	m_header.blockCount = DiscBytes::Read32(header + BLOCK_COUNT_OFFSET);
	m_header.blockSize = DiscBytes::Read32(header + BLOCK_SIZE_OFFSET);
	m_header.descriptorSize = header[DESCRIPTOR_SIZE_OFFSET];
	m_header.descriptorTableOffset = DiscBytes::Read32(header + DESCRIPTOR_TABLE_OFFSET);
	m_header.dataOffset = DiscBytes::Read32(header + DATA_OFFSET);
	if(m_header.descriptorTableOffset == 0)
	{
		throw std::runtime_error("Block Descriptor Table not present.");
	}
	if(m_header.descriptorSize != DESCRIPTOR_SIZE)
	{
		throw std::runtime_error("Unsupported block descriptor size.");
	}
	// Blocks hold whole sectors; a sector is found in its block by division.
	if(m_header.sectorSize == 0 || m_header.blockSize == 0 || m_header.blockSize > MAX_BLOCK_SIZE ||
	   (m_header.blockSize % m_header.sectorSize) != 0)
	{
		throw std::runtime_error("Unsupported block size.");
	}
}

void CIszImageStream::ReadBlockDescriptorTable()
{
	m_source->Seek(m_header.descriptorTableOffset, Framework::FromStart);
	// The table gives sizes but no positions, so each block's offset is the sum of the stored
	// sizes before it.
	uint64_t offset = m_header.dataOffset;
	uint8_t chunk[TABLE_CHUNK_DESCRIPTORS * DESCRIPTOR_SIZE];
	uint64_t tableIndex = 0;
	// Blocks past the image's end are never read.
	uint64_t usedBlocks = (GetImageSize() + m_header.blockSize - 1) / m_header.blockSize;
	// An image of 20,480 bytes in blocks of 8,192 uses 3 blocks, so a fourth descriptor is left
	// unread. A table with fewer blocks than the image needs is accepted here; LoadBlock throws
	// when a missing one is reached.
	uint32_t blockCount = static_cast<uint32_t>(std::min<uint64_t>(m_header.blockCount, usedBlocks));
	for(uint32_t first = 0; first < blockCount; first += TABLE_CHUNK_DESCRIPTORS)
	{
		uint32_t count = std::min<uint32_t>(TABLE_CHUNK_DESCRIPTORS, blockCount - first);
		uint64_t bytes = static_cast<uint64_t>(count) * DESCRIPTOR_SIZE;
		if(m_source->Read(chunk, bytes) != bytes)
		{
			throw std::runtime_error("Block Descriptor Table runs past the end of the file.");
		}
		for(uint64_t i = 0; i < bytes; i++, tableIndex++)
		{
			// The four mask bytes repeat over the table as a whole, so tableIndex runs on from
			// chunk to chunk while i starts again.
			chunk[i] ^= static_cast<uint8_t>(~SIGNATURE[tableIndex % 4]);
		}
		for(uint32_t i = 0; i < count; i++)
		{
			// The value 0x800100 splits into type 2, a zlib block, and a stored size of 0x100
			// bytes.
			uint32_t value = DiscBytes::Read24(chunk + i * DESCRIPTOR_SIZE);
			BLOCKDESCRIPTOR descriptor;
			descriptor.size = value & STORED_SIZE_MASK;
			descriptor.storageType = static_cast<uint8_t>(value >> STORAGE_TYPE_SHIFT);
			descriptor.offset = offset;
			// Zero blocks take no room in the file.
			if(descriptor.storageType != STORAGE_ZERO)
			{
				offset += descriptor.size;
			}
			m_descriptors.push_back(descriptor);
		}
	}
}

uint64_t CIszImageStream::GetImageSize() const
{
	return static_cast<uint64_t>(m_header.totalSectors) * m_header.sectorSize;
}

void CIszImageStream::Seek(int64_t offset, Framework::StreamSeekOrigin origin)
{
	uint64_t base = 0;
	switch(origin)
	{
	case Framework::FromStart:
		base = 0;
		break;
	case Framework::FromCurrent:
		base = m_position;
		break;
	case Framework::FromEnd:
		base = GetImageSize();
		break;
	}
	m_position = StreamPosition::Move(base, offset);
}

uint64_t CIszImageStream::Tell()
{
	return m_position;
}

bool CIszImageStream::IsEOF()
{
	// True as soon as the position reaches the end, without a read having to come up short.
	return m_position >= GetImageSize();
}

uint64_t CIszImageStream::Write(const void*, uint64_t)
{
	throw std::exception();
}

uint64_t CIszImageStream::Read(void* buffer, uint64_t size)
{
	auto output = static_cast<uint8_t*>(buffer);
	uint64_t end = GetImageSize();
	uint64_t done = 0;
	while(done < size && m_position < end)
	{
		LoadBlock();
		uint64_t inBlock = m_position % m_header.blockSize;
		// The nearest of three limits ends the copy: the bytes still wanted, the block's end and
		// the image's end, which may fall inside the last block.
		uint64_t count = std::min({size - done, m_header.blockSize - inBlock, end - m_position});
		memcpy(output + done, m_block.data() + inBlock, static_cast<size_t>(count));
		// Moved on after each block, so if a later LoadBlock throws, the position stays behind the
		// bytes already copied.
		m_position += count;
		done += count;
	}
	return done;
}

void CIszImageStream::LoadBlock()
{
	// With sectors of 2,048 and blocks of 65,536 bytes, position 70,000 is in sector 34, which
	// starts at 69,632 and so lies in block 1.
	uint64_t block = (m_position / m_header.sectorSize) * m_header.sectorSize / m_header.blockSize;
	if(block == m_cachedBlock)
	{
		return;
	}
	// Until this load succeeds, no block is held: the next read loads again.
	m_cachedBlock = NO_BLOCK;
	if(block >= m_descriptors.size())
	{
		throw std::runtime_error("Trying to read past eof.");
	}
	const BLOCKDESCRIPTOR& descriptor = m_descriptors[static_cast<size_t>(block)];
	// This is all a zero block needs. It also clears the previous block's bytes, so a stream that
	// decodes to less than a full block is followed by zeros.
	std::fill(m_block.begin(), m_block.end(), 0);
	// The type comes from 2 bits, so these four cases cover every value it can have.
	switch(descriptor.storageType)
	{
	case STORAGE_ZERO:
		if(descriptor.size != m_header.blockSize)
		{
			throw std::runtime_error("Invalid zero block.");
		}
		break;
	case STORAGE_DATA:
		if(descriptor.size != m_header.blockSize)
		{
			throw std::runtime_error("Invalid data block.");
		}
		ReadStoredBytes(descriptor, m_block.data());
		break;
	case STORAGE_ZLIB:
	{
		ReadStoredBytes(descriptor, m_stored.data());
		// Goes in as the room in m_block and comes back as the decoded length. A stream that needs
		// more room fails; a shorter one is accepted.
		uLongf length = m_header.blockSize;
		if(uncompress(m_block.data(), &length, m_stored.data(), descriptor.size) != Z_OK)
		{
			throw std::runtime_error("Error decompressing zlib block.");
		}
		break;
	}
	case STORAGE_BZ2:
	{
		ReadStoredBytes(descriptor, m_stored.data());
		// The format keeps its own bytes where the stream's signature goes.
		if(descriptor.size < 3)
		{
			throw std::runtime_error("Error decompressing bz2 block.");
		}
		m_stored[0] = 'B';
		m_stored[1] = 'Z';
		m_stored[2] = 'h';
		unsigned int length = m_header.blockSize;
		if(BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(m_block.data()), &length,
		                              reinterpret_cast<char*>(m_stored.data()), descriptor.size, 0, 0) != BZ_OK)
		{
			throw std::runtime_error("Error decompressing bz2 block.");
		}
		break;
	}
	}
	// Reached only when no case threw, so a half-decoded block is never taken for a good one.
	m_cachedBlock = block;
}

void CIszImageStream::ReadStoredBytes(const BLOCKDESCRIPTOR& descriptor, uint8_t* destination)
{
	// Stored sizes come from the file, and the destination holds just one block, so this must come
	// before the read.
	if(descriptor.size > m_header.blockSize)
	{
		throw std::runtime_error("Stored block is larger than the block size.");
	}
	// Needed each time, as blocks may be asked for in any order and the table read has also moved
	// the source.
	m_source->Seek(static_cast<int64_t>(descriptor.offset), Framework::FromStart);
	if(m_source->Read(destination, descriptor.size) != descriptor.size)
	{
		throw std::runtime_error("Block data runs past the end of the file.");
	}
}
