#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Writers of the save formats' files, field by field from their layouts,
// for the readers' tests.
namespace SaveFixtures
{
	typedef std::vector<uint8_t> Bytes;

	inline void Put16(Bytes& bytes, size_t offset, uint32_t value)
	{
		bytes[offset] = static_cast<uint8_t>(value);
		bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
	}

	inline void Put32(Bytes& bytes, size_t offset, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
		}
	}

	inline void Append16(Bytes& bytes, uint32_t value)
	{
		bytes.push_back(static_cast<uint8_t>(value));
		bytes.push_back(static_cast<uint8_t>(value >> 8));
	}

	inline void Append32(Bytes& bytes, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
		}
	}

	inline void AppendFloat(Bytes& bytes, float value)
	{
		uint32_t word = 0;
		memcpy(&word, &value, 4);
		Append32(bytes, word);
	}

	inline void AppendText(Bytes& bytes, const std::string& text)
	{
		bytes.insert(bytes.end(), text.begin(), text.end());
	}

	inline Bytes BytesOf(const std::string& text)
	{
		return Bytes(text.begin(), text.end());
	}

	inline std::string TextOf(const Bytes& bytes)
	{
		return std::string(bytes.begin(), bytes.end());
	}

	// A whole "icon.sys" (964 bytes): "PS2D", the second-line offset at 6,
	// the title's bytes at 0xC0 (at most 68), the icon names at 0x104,
	// 0x144, 0x184.
	inline Bytes IconSys(const std::string& title, uint16_t secondLine, const std::string& normal = "icon.ico",
	                     const std::string& copying = "copy.ico", const std::string& deleting = "del.ico")
	{
		Bytes bytes(964, 0);
		memcpy(bytes.data(), "PS2D", 4);
		Put16(bytes, 6, secondLine);
		memcpy(bytes.data() + 0xC0, title.data(), std::min<size_t>(title.size(), 68));
		memcpy(bytes.data() + 0x104, normal.data(), std::min<size_t>(normal.size(), 64));
		memcpy(bytes.data() + 0x144, copying.data(), std::min<size_t>(copying.size(), 64));
		memcpy(bytes.data() + 0x184, deleting.data(), std::min<size_t>(deleting.size(), 64));
		return bytes;
	}

	struct ICON_VERTEX
	{
		// Per shape: x, y, z as int16 (divided by 4096 when read).
		std::vector<int16_t> positions;
		int16_t u;
		int16_t v;
	};

	struct ICON_FRAME
	{
		uint32_t shape;
		std::vector<std::pair<float, float>> keys;
	};

	// An icon file: header, vertex records, animation, then the texture
	// section's bytes as given.
	inline Bytes Icon(uint32_t shapes, uint32_t textureType, const std::vector<ICON_VERTEX>& vertices,
	                  const std::vector<ICON_FRAME>& frames, const Bytes& texture)
	{
		Bytes bytes;
		Append32(bytes, 0x00010000);
		Append32(bytes, shapes);
		Append32(bytes, textureType);
		Append32(bytes, 0x3F800000);
		Append32(bytes, static_cast<uint32_t>(vertices.size()));
		for(const ICON_VERTEX& vertex : vertices)
		{
			for(uint32_t shape = 0; shape < shapes; shape++)
			{
				for(int axis = 0; axis < 3; axis++)
				{
					Append16(bytes, static_cast<uint16_t>(vertex.positions[shape * 3 + axis]));
				}
				Append16(bytes, 0x1000);
			}
			// Normal, then u, v, then the colour.
			for(int i = 0; i < 4; i++)
			{
				Append16(bytes, 0x7777);
			}
			Append16(bytes, static_cast<uint16_t>(vertex.u));
			Append16(bytes, static_cast<uint16_t>(vertex.v));
			Append32(bytes, 0x80808080);
		}
		Append32(bytes, 1);
		Append32(bytes, 0x11111111);
		Append32(bytes, 0x22222222);
		Append32(bytes, 0x33333333);
		Append32(bytes, static_cast<uint32_t>(frames.size()));
		for(const ICON_FRAME& frame : frames)
		{
			Append32(bytes, frame.shape);
			Append32(bytes, static_cast<uint32_t>(frame.keys.size()));
			for(const auto& key : frame.keys)
			{
				AppendFloat(bytes, key.first);
				AppendFloat(bytes, key.second);
			}
		}
		bytes.insert(bytes.end(), texture.begin(), texture.end());
		return bytes;
	}

	// A one-triangle icon with one shape and a raw texture of one texel
	// value.
	inline Bytes SmallIcon(uint16_t texel = 0x801F)
	{
		Bytes texture;
		for(int i = 0; i < 128 * 128; i++)
		{
			Append16(texture, texel);
		}
		return Icon(1, 7, {{{-4096, 0, 0}, 0, 0}, {{4096, 0, 0}, 4096, 0}, {{0, 8192, 0}, 0, 4096}},
		            {{0, {{0.0f, 1.0f}}}}, texture);
	}

	// A ".psu" entry header: mode, size, first cluster, name; times zero.
	inline Bytes PsuHeader(uint16_t mode, uint32_t size, const std::string& name, uint32_t cluster = 0)
	{
		Bytes bytes(512, 0);
		Put16(bytes, 0, mode);
		Put32(bytes, 4, size);
		Put32(bytes, 0x10, cluster);
		memcpy(bytes.data() + 0x40, name.data(), std::min<size_t>(name.size(), 448));
		return bytes;
	}

	struct PSU_FILE
	{
		std::string name;
		std::string data;
	};

	// A save folder dump: directory, ".", "..", then each file with its
	// data and its cluster fill.
	inline Bytes Psu(const std::string& folder, const std::vector<PSU_FILE>& files)
	{
		Bytes bytes = PsuHeader(0x8427, static_cast<uint32_t>(files.size() + 2), folder, 397);
		for(const char* name : {".", ".."})
		{
			Bytes header = PsuHeader(0x8427, 0, name);
			bytes.insert(bytes.end(), header.begin(), header.end());
		}
		for(const PSU_FILE& file : files)
		{
			Bytes header = PsuHeader(0x8497, static_cast<uint32_t>(file.data.size()), file.name);
			bytes.insert(bytes.end(), header.begin(), header.end());
			AppendText(bytes, file.data);
			bytes.insert(bytes.end(), 1024 - file.data.size() % 1024, 0);
		}
		return bytes;
	}

	struct XPS_ENTRY
	{
		std::string name;
		bool directory;
		std::string data;
		// The header's length field: 82 plus the extra bytes that follow.
		uint16_t headerSize = 100;
	};

	// An X-Port dump: magic, signature, three strings, then the entry area.
	inline Bytes Xps(const std::vector<XPS_ENTRY>& entries)
	{
		Bytes area;
		for(const XPS_ENTRY& entry : entries)
		{
			size_t start = area.size();
			Append16(area, entry.headerSize);
			area.resize(start + 2 + 64, 0);
			memcpy(area.data() + start + 2, entry.name.data(), std::min<size_t>(entry.name.size(), 64));
			Append32(area, entry.directory ? 0 : static_cast<uint32_t>(entry.data.size()));
			Append32(area, 0);
			Append32(area, 0);
			Append32(area, entry.directory ? 0x8427 | 0x2000 : 0x8497);
			if(entry.headerSize > 82)
			{
				area.insert(area.end(), entry.headerSize - 82, 0xEE);
			}
			if(!entry.directory)
			{
				AppendText(area, entry.data);
			}
		}
		Bytes bytes;
		Append32(bytes, 13);
		AppendText(bytes, "SharkPortSave");
		Append32(bytes, 0);
		for(const std::string& text : {std::string("SAVE"), std::string("Title"), std::string("Comment text")})
		{
			Append32(bytes, static_cast<uint32_t>(text.size()));
			AppendText(bytes, text);
		}
		Append32(bytes, static_cast<uint32_t>(area.size()));
		bytes.insert(bytes.end(), area.begin(), area.end());
		return bytes;
	}
}
