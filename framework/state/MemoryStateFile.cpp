/*
 * Writes the block in one call; an empty block passes, as CZipDeflateStream then returns 0, the
 * size asked for.
 */
#include "framework/state/MemoryStateFile.h"
#include <stdexcept>

CMemoryStateFile::CMemoryStateFile(const char* name, const void* memory, size_t size)
    : CZipFile(name)
    , m_memory(memory)
    , m_size(size)
{
}

void CMemoryStateFile::Write(Framework::CStream& stream)
{
	if(stream.Write(m_memory, m_size) != m_size)
	{
		throw std::runtime_error("Error while writing to stream.");
	}
}
