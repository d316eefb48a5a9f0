/*
 * Presents a byte range of the image as a stream with its own position. Read maps that position to
 * an image sector, fetches the sector through the image's ReadBlock unless it is already in the
 * buffer, and copies out the part asked for. Seek only moves the position, so the held sector
 * stays usable afterwards.
 */
#include "ps2/disc/ISO9660_File.h"
#include <algorithm>
#include <cstring>
#include "ps2/disc/ISO9660.h"
#include "ps2/disc/StreamPosition.h"

using namespace ISO9660;

CFile::CFile(CISO9660& image, uint64_t start, uint64_t size)
    : m_image(image)
    , m_start(start)
    , m_size(size)
{
}

void CFile::Seek(int64_t offset, Framework::StreamSeekOrigin origin)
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
		base = m_size;
		break;
	}
	m_position = StreamPosition::Move(base, offset);
	m_isEof = false;
}

uint64_t CFile::Tell()
{
	return std::min(m_position, m_size);
}

uint64_t CFile::Read(void* buffer, uint64_t size)
{
	auto output = static_cast<uint8_t*>(buffer);
	uint64_t wanted = (m_position < m_size) ? std::min(size, m_size - m_position) : 0;
	uint64_t done = 0;
	while(done < wanted)
	{
		uint64_t address = m_start + m_position;
		uint64_t sector = address / SECTOR_SIZE;
		if(sector != m_sector)
		{
			// A failed read leaves no sector held, whatever the buffer got.
			m_sector = NO_SECTOR;
			if(!m_image.ReadBlock(sector, m_buffer))
			{
				break;
			}
			m_sector = sector;
		}
		uint64_t offset = address % SECTOR_SIZE;
		// Stops at the sector's end: 100 bytes from offset 2,000 are copied as 48, then 52 from
		// the next sector.
		uint64_t count = std::min(wanted - done, SECTOR_SIZE - offset);
		memcpy(output + done, m_buffer + offset, static_cast<size_t>(count));
		m_position += count;
		done += count;
	}
	if(done < size)
	{
		m_isEof = true;
	}
	return done;
}

uint64_t CFile::Write(const void*, uint64_t)
{
	return ~0ULL;
}

bool CFile::IsEOF()
{
	// Standing exactly at the end doesn't count until a read comes up short.
	return m_isEof || m_position > m_size;
}
