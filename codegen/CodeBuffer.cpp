/*
 * Owns one block of executable memory with a copy of generated code in it, and runs it through
 * CBlockRunner. Moving hands the block over and leaves the source empty.
 */
#include "codegen/CodeBuffer.h"
#include <cstring>
#include <stdexcept>
#include <utility>
#include "codegen/BlockRunner.h"
#include "framework/Platform.h"

// An empty buffer still allocates one byte, while m_size stays 0 so that Run refuses it.
CCodeBuffer::CCodeBuffer(const uint8_t* code, size_t size)
    : m_size(size)
    , m_allocatedSize(size == 0 ? 1 : size)
{
	m_memory = Framework::Platform::AllocateExecutableMemory(m_allocatedSize);
	if(size != 0)
	{
		memcpy(m_memory, code, size);
	}
}

CCodeBuffer::~CCodeBuffer()
{
	Release();
}

CCodeBuffer::CCodeBuffer(CCodeBuffer&& other) noexcept
{
	*this = std::move(other);
}

CCodeBuffer& CCodeBuffer::operator=(CCodeBuffer&& other) noexcept
{
	// Moving onto itself would otherwise release the very code it should keep.
	if(this != &other)
	{
		// Release zeroes the fields, so the swaps below leave the other buffer empty.
		Release();
		std::swap(m_memory, other.m_memory);
		std::swap(m_size, other.m_size);
		std::swap(m_allocatedSize, other.m_allocatedSize);
	}
	return *this;
}

void CCodeBuffer::Release()
{
	Framework::Platform::FreeExecutableMemory(m_memory, m_allocatedSize);
	m_memory = nullptr;
	m_size = 0;
	m_allocatedSize = 0;
}

void CCodeBuffer::Run(void* context) const
{
	if(m_size == 0)
	{
		throw std::runtime_error("No code to run.");
	}
	CBlockRunner::Run(m_memory, context);
}
