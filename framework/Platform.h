#pragma once

#include <cstddef>

namespace Framework
{
	// The few services of the host system that the portable core needs,
	// with one implementation for Windows and one for POSIX.
	namespace Platform
	{
		// Readable, writable and executable memory for generated code, from
		// the system's page allocator (never the heap). Throws std::bad_alloc.
		void* AllocateExecutableMemory(size_t size);
		void FreeExecutableMemory(void* memory, size_t size);
	}
}
