#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>
#include "framework/Stream.h"

// A PS2 3D save icon: animation shapes of vertices, texture coordinates,
// animation frames and a 128 x 128 texture of 16-bit texels.
class CIcon
{
public:
	enum
	{
		TEXTURE_WIDTH = 128,
		TEXTURE_HEIGHT = 128,
		TEXTURE_TEXELS = TEXTURE_WIDTH * TEXTURE_HEIGHT,
	};

	struct VERTEX
	{
		float x;
		float y;
		float z;
	};

	struct TEXCOORD
	{
		float u;
		float v;
	};

	struct KEY
	{
		float time;
		float value;
	};

	struct FRAME
	{
		uint32_t shapeIndex;
		std::vector<KEY> keys;
	};

	// Errors: "Invalid icon file" (also when it can't be opened, or a count
	// asks for more bytes than the file has left), "Unknown texture
	// format.", "Invalid icon file (Animation Header Broken).".
	explicit CIcon(const std::filesystem::path& path);
	explicit CIcon(Framework::CStream& stream);

	uint32_t GetShapeCount() const;
	uint32_t GetVertexCount() const;
	uint32_t GetTextureType() const;
	uint32_t GetFrameCount() const;
	const std::vector<FRAME>& GetFrames() const;
	// Shape below the shape count, vertex below the vertex count.
	const VERTEX& GetPosition(uint32_t shape, uint32_t vertex) const;
	const TEXCOORD& GetTexCoord(uint32_t vertex) const;
	// 16,384 texels, row by row.
	const uint16_t* GetTexture() const;

	// The shape the icon is drawn with: the first frame's, or shape 0 when
	// there is no frame or it names no shape. Meaningless without shapes.
	uint32_t GetDrawnShape() const;

private:
	void Read(Framework::CStream& stream);
	void ReadHeader(Framework::CStream& stream);
	void ReadVertices(Framework::CStream& stream);
	void ReadAnimation(Framework::CStream& stream);
	void ReadTexture(Framework::CStream& stream);
	void DecompressTexture(Framework::CStream& stream);

	uint64_t m_length = 0;
	uint32_t m_shapeCount = 0;
	uint32_t m_vertexCount = 0;
	uint32_t m_textureType = 0;
	// Shape by shape, each of the vertex count.
	std::vector<VERTEX> m_positions;
	std::vector<TEXCOORD> m_texCoords;
	std::vector<FRAME> m_frames;
	std::vector<uint16_t> m_texture;
};
