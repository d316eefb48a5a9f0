#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PtrStream.h"
#include "framework/Stream.h"
#include "g_testDisc.h"

namespace DiscTestSupport
{
	typedef std::vector<uint8_t> Bytes;

	const uint32_t SECTOR = 0x800;

	inline Bytes TestDisc()
	{
		return Bytes(g_testDisc, g_testDisc + g_testDisc_SIZE);
	}

	// A stream over its own copy of the bytes.
	class CBytesStream : public Framework::CPtrStream
	{
	public:
		explicit CBytesStream(Bytes bytes)
		    : CBytesStream(std::make_shared<Bytes>(std::move(bytes)))
		{
		}

	private:
		explicit CBytesStream(std::shared_ptr<Bytes> bytes)
		    : CPtrStream(bytes->data(), bytes->size())
		    , m_bytes(bytes)
		{
		}
		std::shared_ptr<Bytes> m_bytes;
	};

	inline std::unique_ptr<Framework::CStream> StreamOf(Bytes bytes)
	{
		return std::make_unique<CBytesStream>(std::move(bytes));
	}

	// DATA/FILE.BIN: the lines 0000 to 1199, each followed by a line feed.
	inline std::string FileBinContents()
	{
		std::string text;
		char line[8];
		for(int i = 0; i < 1200; i++)
		{
			snprintf(line, sizeof(line), "%04d\n", i);
			text += line;
		}
		return text;
	}

	inline std::string ReadAll(Framework::CStream& stream, uint64_t chunk = 700)
	{
		std::string text;
		std::vector<char> buffer(static_cast<size_t>(chunk));
		while(uint64_t count = stream.Read(buffer.data(), chunk))
		{
			text.append(buffer.data(), static_cast<size_t>(count));
		}
		return text;
	}

	// A 2,352-byte raw sector image of the same disc: sync, header and
	// error-correction bytes around each sector's data.
	inline Bytes RawSectors(const Bytes& image)
	{
		Bytes raw;
		for(size_t offset = 0; offset < image.size(); offset += SECTOR)
		{
			Bytes sector(2352, 0);
			memset(sector.data() + 1, 0xFF, 10);
			sector[15] = 1;
			memcpy(sector.data() + 16, image.data() + offset, std::min<size_t>(SECTOR, image.size() - offset));
			raw.insert(raw.end(), sector.begin(), sector.end());
		}
		return raw;
	}
}
