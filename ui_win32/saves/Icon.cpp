/*
 * Parses a PS2 save icon from a stream into vertex positions, texture coordinates, animation
 * frames and a texture. Both constructors end in Read, which runs the header, vertex, animation
 * and texture stages in file order; each stage starts where the one before left the stream, so
 * their order can't change. The header's counts and texture type steer the later stages. Broken
 * vertices or frames throw out of the constructor, while a cut-off texture still gives a usable
 * icon.
 */
#include "ui_win32/saves/Icon.h"
#include <cstring>
#include <memory>
#include <stdexcept>
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "ui_win32/saves/StreamReads.h"

using SaveStreamReads::ReadBytes;

namespace
{
	const uint32_t ICON_MAGIC = 0x00010000;
	const uint32_t ANIMATION_MAGIC = 1;
	// The bytes of a vertex record after its shape positions; the texture coordinates sit at
	// offsets 8 and 10 within them.
	const uint64_t VERTEX_TAIL_SIZE = 16;
	const uint64_t FRAME_HEADER_SIZE = 8;
	const uint64_t KEY_SIZE = 8;

	const char* const INVALID_ICON = "Invalid icon file";

	// Little-endian, and the cast brings the sign: the bytes 00 F0 make 0xF000, which is -4096, or
	// -1.0 after the callers divide by 4096.
	int16_t ReadInt16(const uint8_t* bytes)
	{
		return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
	}

	float ReadFloat(const uint8_t* bytes)
	{
		float value = 0;
		memcpy(&value, bytes, sizeof(value));
		return value;
	}

	// A position at or past the end gives 0 instead of wrapping round to a huge count, which would
	// let the size checks pass.
	uint64_t BytesLeft(Framework::CStream& stream, uint64_t length)
	{
		uint64_t position = stream.Tell();
		return (position < length) ? length - position : 0;
	}
}

CIcon::CIcon(const std::filesystem::path& path)
{
	// CSave returns an empty path for an icon name it refused; that fails here in the same way as
	// a file that can't be opened.
	FILE* file = path.empty() ? nullptr : Framework::Platform::OpenFile(path, "rb");
	if(file == nullptr)
	{
		throw std::runtime_error(INVALID_ICON);
	}
	Framework::CStdStream stream(file);
	Read(stream);
}

CIcon::CIcon(Framework::CStream& stream)
{
	Read(stream);
}

void CIcon::Read(Framework::CStream& stream)
{
	// Sized before any reading, because the texture stage writes texels by index and may stop
	// early.
	m_texture.assign(TEXTURE_TEXELS, 0);
	m_length = stream.GetLength();
	ReadHeader(stream);
	ReadVertices(stream);
	ReadAnimation(stream);
	ReadTexture(stream);
}

void CIcon::ReadHeader(Framework::CStream& stream)
{
	uint8_t header[20] = {};
	if(!ReadBytes(stream, header, sizeof(header)))
	{
		throw std::runtime_error(INVALID_ICON);
	}
	auto word = [&](size_t offset)
	{
		return static_cast<uint32_t>(header[offset]) | (static_cast<uint32_t>(header[offset + 1]) << 8) |
		       (static_cast<uint32_t>(header[offset + 2]) << 16) | (static_cast<uint32_t>(header[offset + 3]) << 24);
	};
	if(word(0) != ICON_MAGIC)
	{
		throw std::runtime_error(INVALID_ICON);
	}
	// The word at offset 12 is skipped.
	m_shapeCount = word(4);
	m_textureType = word(8);
	m_vertexCount = word(16);
}

void CIcon::ReadVertices(Framework::CStream& stream)
{
	// Every count is held against the bytes the file has left before
	// anything is allocated: a damaged count can't ask for gigabytes.
	uint64_t recordSize = static_cast<uint64_t>(m_shapeCount) * 8 + VERTEX_TAIL_SIZE;
	uint64_t left = BytesLeft(stream, m_length);
	// Dividing what is left, instead of multiplying the counts, can't overflow. With 1000 bytes
	// left and 10 vertices a record may take 100 bytes: 10 shapes (96 bytes) pass, 11 (104) throw.
	if(m_vertexCount != 0 && recordSize > left / m_vertexCount)
	{
		throw std::runtime_error(INVALID_ICON);
	}
	m_positions.resize(static_cast<size_t>(m_shapeCount) * m_vertexCount);
	m_texCoords.resize(m_vertexCount);
	// (Allocated only once the size is known to fit in what is left.)
	std::vector<uint8_t> record((m_vertexCount != 0) ? static_cast<size_t>(recordSize) : 0);
	for(uint32_t vertex = 0; vertex < m_vertexCount; vertex++)
	{
		if(!ReadBytes(stream, record.data(), recordSize))
		{
			throw std::runtime_error(INVALID_ICON);
		}
		for(uint32_t shape = 0; shape < m_shapeCount; shape++)
		{
			// A point takes 8 bytes, of which the last two are skipped.
			const uint8_t* point = record.data() + shape * 8;
			// The file goes vertex by vertex but the array shape by shape: with 100 vertices,
			// vertex 5 of shape 2 lands at 205.
			VERTEX& position = m_positions[static_cast<size_t>(shape) * m_vertexCount + vertex];
			position.x = ReadInt16(point + 0) / 4096.0f;
			position.y = ReadInt16(point + 2) / 4096.0f;
			position.z = ReadInt16(point + 4) / 4096.0f;
		}
		// The normal and the colour are not used.
		const uint8_t* tail = record.data() + static_cast<size_t>(m_shapeCount) * 8;
		m_texCoords[vertex].u = ReadInt16(tail + 8) / 4096.0f;
		m_texCoords[vertex].v = ReadInt16(tail + 10) / 4096.0f;
	}
}

void CIcon::ReadAnimation(Framework::CStream& stream)
{
	uint8_t header[20] = {};
	ReadBytes(stream, header, sizeof(header));
	uint32_t magic = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
	if(magic != ANIMATION_MAGIC)
	{
		throw std::runtime_error("Invalid icon file (Animation Header Broken).");
	}
	uint32_t frameCount =
	    header[16] | (header[17] << 8) | (header[18] << 16) | (static_cast<uint32_t>(header[19]) << 24);
	// A frame takes at least its 8-byte header, so 80 bytes left allow no more than 10 frames.
	if(frameCount > BytesLeft(stream, m_length) / FRAME_HEADER_SIZE)
	{
		throw std::runtime_error(INVALID_ICON);
	}
	m_frames.resize(frameCount);
	for(FRAME& frame : m_frames)
	{
		uint8_t frameHeader[FRAME_HEADER_SIZE] = {};
		if(!ReadBytes(stream, frameHeader, sizeof(frameHeader)))
		{
			throw std::runtime_error(INVALID_ICON);
		}
		frame.shapeIndex = frameHeader[0] | (frameHeader[1] << 8) | (frameHeader[2] << 16) |
		                   (static_cast<uint32_t>(frameHeader[3]) << 24);
		uint32_t keyCount = frameHeader[4] | (frameHeader[5] << 8) | (frameHeader[6] << 16) |
		                    (static_cast<uint32_t>(frameHeader[7]) << 24);
		// Measured after this frame's header was read, so the keys of earlier frames no longer
		// count as bytes left.
		if(keyCount > BytesLeft(stream, m_length) / KEY_SIZE)
		{
			throw std::runtime_error(INVALID_ICON);
		}
		frame.keys.resize(keyCount);
		for(KEY& key : frame.keys)
		{
			uint8_t bytes[KEY_SIZE] = {};
			if(!ReadBytes(stream, bytes, sizeof(bytes)))
			{
				throw std::runtime_error(INVALID_ICON);
			}
			key.time = ReadFloat(bytes);
			key.value = ReadFloat(bytes + 4);
		}
	}
}

void CIcon::ReadTexture(Framework::CStream& stream)
{
	// Types 6 and 7 hold plain texels; 12, 14 and 15 hold runs behind a length word.
	switch(m_textureType)
	{
	case 6:
	case 7:
	{
		// A cut-off texture keeps its unread texels 0.
		std::vector<uint8_t> bytes(TEXTURE_TEXELS * 2, 0);
		ReadBytes(stream, bytes.data(), bytes.size());
		for(size_t i = 0; i < TEXTURE_TEXELS; i++)
		{
			m_texture[i] = static_cast<uint16_t>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
		}
		break;
	}
	case 12:
	case 14:
	case 15:
		DecompressTexture(stream);
		break;
	default:
		throw std::runtime_error("Unknown texture format.");
	}
}

void CIcon::DecompressTexture(Framework::CStream& stream)
{
	uint8_t lengthBytes[4] = {};
	if(!ReadBytes(stream, lengthBytes, sizeof(lengthBytes)))
	{
		// Without a length the texture stays all 0 and the icon still loads.
		return;
	}
	uint64_t compressedSize =
	    lengthBytes[0] | (lengthBytes[1] << 8) | (lengthBytes[2] << 16) | (static_cast<uint32_t>(lengthBytes[3]) << 24);
	uint64_t start = stream.Tell();
	size_t texel = 0;
	// Every run takes at least two bytes, so the stream's end ends the loop.
	while(stream.Tell() - start < compressedSize)
	{
		uint8_t codeBytes[2] = {};
		if(!ReadBytes(stream, codeBytes, sizeof(codeBytes)))
		{
			break;
		}
		uint32_t code = codeBytes[0] | (codeBytes[1] << 8);
		// A code below 0xFF00 repeats the one texel after it: 5 writes it five times, 0 not at
		// all. From 0xFF00 up, the code is followed by 0x10000 - code separate texels: 0xFFFE by
		// two.
		if((code & 0xFF00) != 0xFF00)
		{
			uint8_t value[2] = {};
			if(!ReadBytes(stream, value, sizeof(value)))
			{
				break;
			}
			uint16_t repeated = static_cast<uint16_t>(value[0] | (value[1] << 8));
			// The texel bound matters because the code comes from the file: a run longer than the
			// space left is cut at the texture's end.
			for(uint32_t i = 0; i < code && texel < TEXTURE_TEXELS; i++)
			{
				m_texture[texel++] = repeated;
			}
		}
		else
		{
			uint32_t count = 0x10000 - code;
			// The count runs from 1 (0xFFFF) to 256 (0xFF00), so the buffer holds the longest run.
			uint8_t literal[256 * 2] = {};
			bool complete = ReadBytes(stream, literal, count * 2);
			// A texel cut in half is not written.
			for(uint32_t i = 0; i < count && texel < TEXTURE_TEXELS; i++)
			{
				m_texture[texel++] = static_cast<uint16_t>(literal[i * 2] | (literal[i * 2 + 1] << 8));
			}
			if(!complete)
			{
				break;
			}
		}
	}
}

uint32_t CIcon::GetShapeCount() const
{
	return m_shapeCount;
}

uint32_t CIcon::GetVertexCount() const
{
	return m_vertexCount;
}

uint32_t CIcon::GetTextureType() const
{
	return m_textureType;
}

uint32_t CIcon::GetFrameCount() const
{
	return static_cast<uint32_t>(m_frames.size());
}

const std::vector<CIcon::FRAME>& CIcon::GetFrames() const
{
	return m_frames;
}

const CIcon::VERTEX& CIcon::GetPosition(uint32_t shape, uint32_t vertex) const
{
	return m_positions[static_cast<size_t>(shape) * m_vertexCount + vertex];
}

const CIcon::TEXCOORD& CIcon::GetTexCoord(uint32_t vertex) const
{
	return m_texCoords[vertex];
}

const uint16_t* CIcon::GetTexture() const
{
	return m_texture.data();
}

uint32_t CIcon::GetDrawnShape() const
{
	// ReadAnimation stores shape indexes just as the file gives them, so the range is checked
	// here: with 2 shapes, index 5 gives 0.
	if(m_frames.empty() || m_frames[0].shapeIndex >= m_shapeCount)
	{
		return 0;
	}
	return m_frames[0].shapeIndex;
}
