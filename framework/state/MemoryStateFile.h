#pragma once

#include <cstddef>
#include "framework/ZipFile.h"

// A block of memory stored byte for byte; the block isn't owned and must
// live until the archive is written.
class CMemoryStateFile : public CZipFile
{
public:
	CMemoryStateFile(const char* name, const void* memory, size_t size);

	void Write(Framework::CStream& stream) override;

private:
	const void* m_memory;
	size_t m_size;
};
