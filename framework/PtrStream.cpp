/*
 * Serves reads from a fixed memory range by moving a position over it and copying bytes out. Seek
 * stores positions unchecked, and Read does the bounds check.
 */
#include "framework/PtrStream.h"
#include <algorithm>
#include <cstring>

using namespace Framework;

CPtrStream::CPtrStream(const void* data, uint64_t size)
    : m_size(size)
    , m_data(static_cast<const uint8_t*>(data))
{
}

void CPtrStream::Seek(int64_t offset, StreamSeekOrigin origin)
{
	m_isEof = false;
	switch(origin)
	{
	case FromStart:
		m_position = static_cast<uint64_t>(offset);
		break;
	case FromEnd:
		m_position = m_size;
		break;
	case FromCurrent:
		m_position += static_cast<uint64_t>(offset);
		break;
	}
}

uint64_t CPtrStream::Tell()
{
	return m_position;
}

uint64_t CPtrStream::Read(void* buffer, uint64_t size)
{
	// A position sought past the end reads as the end, never outside the range.
	if(m_position >= m_size)
	{
		m_isEof = true;
		return 0;
	}
	// Subtraction can't wrap after the test above. With 10 bytes, position 8 and size 4, count is
	// 2; m_isEof stays false until the next read.
	uint64_t count = std::min(size, m_size - m_position);
	memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
	m_position += count;
	return count;
}

uint64_t CPtrStream::Write(const void*, uint64_t)
{
	return 0;
}

bool CPtrStream::IsEOF()
{
	return m_isEof;
}
