#pragma once

#include <cstdint>
#include <vector>
#include "framework/Stream.h"

// Holds the whole contents of a stream, read from its current position.
class CElfFileContainer
{
public:
	// Throws std::runtime_error for a stream too large to hold.
	explicit CElfFileContainer(Framework::CStream& stream);
	virtual ~CElfFileContainer() = default;

	const uint8_t* GetFileData() const;
	// The bytes actually read.
	uint32_t GetFileSize() const;

private:
	std::vector<uint8_t> m_data;
};
