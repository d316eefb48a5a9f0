/*
 * Writes into a heap buffer that the object owns and enlarges on demand. Position, length and
 * capacity are kept apart: a write overwrites or extends from the position, and the length follows
 * when the position passes it. Growing may move the buffer, so a pointer from GetBuffer must be
 * fetched again after a write.
 */
#include "framework/MemStream.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

using namespace Framework;

static const uint64_t GROW_GRANULARITY = 0x1000;

static uint64_t RoundUpToGranularity(uint64_t value)
{
	// Relies on the granularity being a power of two: 1 gives 0x1000, 0x1000 stays, 0x1001 gives
	// 0x2000.
	return (value + GROW_GRANULARITY - 1) & ~(GROW_GRANULARITY - 1);
}

CMemStream::~CMemStream()
{
	free(m_data);
}

void CMemStream::Seek(int64_t offset, StreamSeekOrigin origin)
{
	switch(origin)
	{
	case FromStart:
		if(offset < 0 || static_cast<uint64_t>(offset) > m_length)
		{
			throw std::runtime_error("Invalid position.");
		}
		m_position = static_cast<uint32_t>(offset);
		break;
	case FromEnd:
		m_position = m_length;
		break;
	case FromCurrent:
		m_position = static_cast<uint32_t>(m_position + offset);
		break;
	}
}

uint64_t CMemStream::Tell()
{
	return m_position;
}

uint64_t CMemStream::Read(void*, uint64_t)
{
	return 0;
}

uint64_t CMemStream::Write(const void* buffer, uint64_t size)
{
	// The code generator writes byte by byte: keep that path short.
	if(size == 1 && m_position < m_capacity)
	{
		m_data[m_position++] = *static_cast<const uint8_t*>(buffer);
		if(m_position > m_length)
		{
			m_length = m_position;
		}
		return 1;
	}
	uint64_t end = static_cast<uint64_t>(m_position) + size;
	if(end > m_capacity)
	{
		// With capacity 0x1000, position 0xFF0 and size 0x20, the end is 0x1010 and the capacity
		// becomes 0x2000.
		uint64_t capacity = m_capacity + RoundUpToGranularity(size);
		// A position moved past the capacity (FromCurrent) needs more than
		// the usual growth step to hold the write.
		if(capacity < end)
		{
			capacity = RoundUpToGranularity(end);
		}
		if(capacity > UINT32_MAX)
		{
			throw std::bad_alloc();
		}
		auto data = static_cast<uint8_t*>(realloc(m_data, static_cast<size_t>(capacity)));
		// A failed realloc leaves the old block valid, so m_data is replaced only after this test
		// and the contents survive the exception.
		if(data == nullptr)
		{
			throw std::bad_alloc();
		}
		m_data = data;
		m_capacity = static_cast<uint32_t>(capacity);
	}
	// An empty write may come with null pointers, which memcpy doesn't allow even for zero bytes.
	if(size != 0)
	{
		memcpy(m_data + m_position, buffer, static_cast<size_t>(size));
	}
	m_position = static_cast<uint32_t>(end);
	if(m_position > m_length)
	{
		m_length = m_position;
	}
	return size;
}

bool CMemStream::IsEOF()
{
	return true;
}

const uint8_t* CMemStream::GetBuffer() const
{
	return m_data;
}

uint32_t CMemStream::GetSize() const
{
	return m_length;
}

uint32_t CMemStream::GetCapacity() const
{
	return m_capacity;
}
