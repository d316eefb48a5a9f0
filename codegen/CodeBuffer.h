#pragma once

#include <cstddef>
#include <cstdint>

// Generated code copied into executable memory of its own.
class CCodeBuffer
{
public:
	CCodeBuffer() = default;
	CCodeBuffer(const uint8_t* code, size_t size);
	~CCodeBuffer();

	CCodeBuffer(const CCodeBuffer&) = delete;
	CCodeBuffer& operator=(const CCodeBuffer&) = delete;
	CCodeBuffer(CCodeBuffer&& other) noexcept;
	CCodeBuffer& operator=(CCodeBuffer&& other) noexcept;

	// Inline: the executor reads the code pointer between every two blocks.
	const void* GetCode() const
	{
		return m_memory;
	}
	size_t GetSize() const
	{
		return m_size;
	}
	bool IsEmpty() const
	{
		return m_size == 0;
	}

	// Runs the code on a context through CBlockRunner.
	void Run(void* context) const;

private:
	void Release();

	void* m_memory = nullptr;
	size_t m_size = 0;
	size_t m_allocatedSize = 0;
};
