#pragma once

#include <algorithm>
#include <bzlib.h>
#include <zlib.h>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace IszWriter
{
	typedef std::vector<uint8_t> Bytes;

	enum MODE
	{
		MODE_ZERO = 0,
		MODE_DATA = 1,
		MODE_ZLIB = 2,
		MODE_BZ2 = 3,
	};

	// One block as the file holds it: its mode, the size its descriptor
	// gives and the bytes stored (none for a zero block).
	struct BLOCK
	{
		MODE mode;
		uint32_t storedSize;
		Bytes stored;
	};

	inline void Put16(Bytes& bytes, size_t offset, uint32_t value)
	{
		bytes[offset] = static_cast<uint8_t>(value);
		bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
	}

	inline void Put32(Bytes& bytes, size_t offset, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
		}
	}

	// A block of an image in a mode, compressed the way the format wants.
	inline BLOCK MakeBlock(MODE mode, const uint8_t* data, uint32_t size)
	{
		BLOCK block{mode, size, {}};
		switch(mode)
		{
		case MODE_ZERO:
			break;
		case MODE_DATA:
			block.stored.assign(data, data + size);
			break;
		case MODE_ZLIB:
		{
			uLongf length = compressBound(size);
			block.stored.resize(length);
			if(compress2(block.stored.data(), &length, data, size, 9) != Z_OK)
			{
				throw std::runtime_error("test: zlib compression failed");
			}
			block.stored.resize(length);
			break;
		}
		case MODE_BZ2:
		{
			unsigned int length = size + size / 100 + 600;
			block.stored.resize(length);
			if(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.stored.data()), &length,
			                            reinterpret_cast<char*>(const_cast<uint8_t*>(data)), size, 9, 0, 0) != BZ_OK)
			{
				throw std::runtime_error("test: bzip2 compression failed");
			}
			block.stored.resize(length);
			// The format doesn't keep the stream's "BZh" signature.
			memcpy(block.stored.data(), "\x11\x22\x33", 3);
			break;
		}
		}
		if(mode != MODE_ZERO)
		{
			block.storedSize = static_cast<uint32_t>(block.stored.size());
		}
		return block;
	}

	struct LAYOUT
	{
		uint16_t sectorSize = 2048;
		uint32_t totalSectors = 0;
		uint32_t blockSize = 0;
		// The header's counts, when they are to differ from the blocks'.
		int64_t blockCount = -1;
		uint8_t descriptorSize = 3;
		bool tablePresent = true;
	};

	// The file: the 48-byte header, the masked descriptor table, then the
	// stored blocks one after another.
	inline Bytes Write(const LAYOUT& layout, const std::vector<BLOCK>& blocks)
	{
		const uint32_t tableOffset = 48;
		const uint32_t tableSize = static_cast<uint32_t>(blocks.size() * 3);
		const uint32_t dataOffset = tableOffset + tableSize;
		Bytes file(dataOffset, 0);
		memcpy(file.data(), "IsZ!", 4);
		Put16(file, 10, layout.sectorSize);
		Put32(file, 12, layout.totalSectors);
		Put32(file, 25,
		      (layout.blockCount < 0) ? static_cast<uint32_t>(blocks.size())
		                              : static_cast<uint32_t>(layout.blockCount));
		Put32(file, 29, layout.blockSize);
		file[33] = layout.descriptorSize;
		Put32(file, 35, layout.tablePresent ? tableOffset : 0);
		Put32(file, 43, dataOffset);
		const char signature[] = "IsZ!";
		for(size_t i = 0; i < blocks.size(); i++)
		{
			uint32_t value = (blocks[i].storedSize & 0x3FFFFF) | (static_cast<uint32_t>(blocks[i].mode) << 22);
			for(size_t byte = 0; byte < 3; byte++)
			{
				size_t index = i * 3 + byte;
				file[tableOffset + index] =
				    static_cast<uint8_t>(value >> (8 * byte)) ^ static_cast<uint8_t>(~signature[index % 4]);
			}
		}
		for(const BLOCK& block : blocks)
		{
			file.insert(file.end(), block.stored.begin(), block.stored.end());
		}
		return file;
	}

	// An image cut into blocks, all stored in one mode (zero blocks only
	// where the image holds zeros).
	inline Bytes Compress(const Bytes& image, uint32_t blockSize, MODE mode)
	{
		std::vector<BLOCK> blocks;
		for(size_t offset = 0; offset < image.size(); offset += blockSize)
		{
			Bytes data(blockSize, 0);
			size_t count = std::min<size_t>(blockSize, image.size() - offset);
			memcpy(data.data(), image.data() + offset, count);
			bool zero = std::all_of(data.begin(), data.end(), [](uint8_t byte) { return byte == 0; });
			blocks.push_back(MakeBlock(zero ? MODE_ZERO : mode, data.data(), blockSize));
		}
		LAYOUT layout;
		layout.totalSectors = static_cast<uint32_t>(image.size() / layout.sectorSize);
		layout.blockSize = blockSize;
		return Write(layout, blocks);
	}
}
