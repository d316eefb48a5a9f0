/*
 * Reads a raw device as a stream of bytes. Read splits a request at sector borders and copies from
 * a buffer of one sector, which LoadSector refills when the position enters another. Seek just
 * stores the position, so a device error shows up later, as a short count from Read.
 */
#include "framework/win32/VolumeStream.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace Framework::Win32;

// The other constructor runs first, so the buffer exists before the device is opened. A failed
// open is not reported here; reads then return 0.
CVolumeStream::CVolumeStream(char driveLetter)
    : CVolumeStream(INVALID_HANDLE_VALUE)
{
	char path[] = {'\\', '\\', '.', '\\', driveLetter, ':', 0};
	m_device =
	    CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
}

CVolumeStream::CVolumeStream(HANDLE device)
    : m_device(device)
{
	// Raw volume reads want a sector-aligned buffer; a page is.
	m_sector = static_cast<uint8_t*>(VirtualAlloc(nullptr, SECTOR_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
	if(m_sector == nullptr)
	{
		// The stream owns the handle from the start, and the destructor does not run when a
		// constructor throws, so it is closed here.
		if(m_device != INVALID_HANDLE_VALUE)
		{
			CloseHandle(m_device);
		}
		throw std::bad_alloc();
	}
}

CVolumeStream::~CVolumeStream()
{
	VirtualFree(m_sector, 0, MEM_RELEASE);
	if(m_device != INVALID_HANDLE_VALUE)
	{
		CloseHandle(m_device);
	}
}

void CVolumeStream::Seek(int64_t offset, StreamSeekOrigin origin)
{
	switch(origin)
	{
	case FromStart:
		m_position = static_cast<uint64_t>(offset);
		break;
	case FromCurrent:
		// A negative offset works through unsigned wrap-around: 100 with -40 gives 60.
		m_position += static_cast<uint64_t>(offset);
		break;
	case FromEnd:
		throw std::runtime_error("Operation not supported.");
	}
}

uint64_t CVolumeStream::Tell()
{
	return m_position;
}

bool CVolumeStream::LoadSector(uint64_t sectorStart)
{
	// Never keep a sector that may be half overwritten by a failed read.
	m_sectorStart = NO_SECTOR;
	LARGE_INTEGER position;
	position.QuadPart = static_cast<LONGLONG>(sectorStart);
	if(!SetFilePointerEx(m_device, position, nullptr, FILE_BEGIN))
	{
		return false;
	}
	DWORD read = 0;
	// A partly filled sector counts as a failure.
	if(!ReadFile(m_device, m_sector, SECTOR_SIZE, &read, nullptr) || read != SECTOR_SIZE)
	{
		return false;
	}
	m_sectorStart = sectorStart;
	return true;
}

uint64_t CVolumeStream::Read(void* buffer, uint64_t size)
{
	auto output = static_cast<uint8_t*>(buffer);
	uint64_t done = 0;
	while(done < size)
	{
		// Rounds down to the sector's start, which needs SECTOR_SIZE to be a power of two. Were it
		// 2048, position 5000 would give start 4096 and offset 904, leaving up to 1144 bytes for
		// this pass.
		uint64_t sectorStart = m_position & ~(SECTOR_SIZE - 1);
		if(sectorStart != m_sectorStart && !LoadSector(sectorStart))
		{
			break;
		}
		uint64_t offset = m_position - sectorStart;
		uint64_t count = std::min(size - done, SECTOR_SIZE - offset);
		memcpy(output + done, m_sector + offset, static_cast<size_t>(count));
		m_position += count;
		done += count;
	}
	return done;
}

uint64_t CVolumeStream::Write(const void*, uint64_t)
{
	throw std::runtime_error("Operation not-supported.");
}

// The end is not tracked; callers must go by a short count from Read.
bool CVolumeStream::IsEOF()
{
	return false;
}
