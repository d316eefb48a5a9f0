#include "framework/ElfFileContainer.h"
#include <stdexcept>

namespace
{
	// Far beyond any PS2 executable (EE RAM holds 32 MiB), and small enough
	// for a 32-bit process to allocate.
	const uint64_t MAX_FILE_SIZE = 0x10000000;
}

CElfFileContainer::CElfFileContainer(Framework::CStream& stream)
{
	uint64_t length = stream.GetLength();
	if(length > MAX_FILE_SIZE)
	{
		throw std::runtime_error("ELF file is too large.");
	}
	m_data.resize(static_cast<size_t>(length));
	uint64_t read = m_data.empty() ? 0 : stream.Read(m_data.data(), m_data.size());
	// A stream that was not at its start delivers fewer bytes: only those
	// are part of the image.
	m_data.resize(static_cast<size_t>(read));
}

const uint8_t* CElfFileContainer::GetFileData() const
{
	return m_data.data();
}

uint32_t CElfFileContainer::GetFileSize() const
{
	return static_cast<uint32_t>(m_data.size());
}
