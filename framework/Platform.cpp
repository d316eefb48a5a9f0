#include "framework/Platform.h"
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

using namespace Framework;

void* Platform::AllocateExecutableMemory(size_t size)
{
#ifdef _WIN32
	void* memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
	if(memory == nullptr)
	{
		throw std::bad_alloc();
	}
#else
	void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if(memory == MAP_FAILED)
	{
		throw std::bad_alloc();
	}
#endif
	return memory;
}

void Platform::FreeExecutableMemory(void* memory, size_t size)
{
	if(memory == nullptr)
	{
		return;
	}
#ifdef _WIN32
	VirtualFree(memory, 0, MEM_RELEASE);
#else
	munmap(memory, size);
#endif
}
