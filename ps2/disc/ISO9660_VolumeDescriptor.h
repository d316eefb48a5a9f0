#pragma once

#include <cstdint>
#include "framework/Stream.h"

namespace ISO9660
{
	// The primary volume descriptor in sector 16: what the reader needs of
	// it to find the path table.
	class CVolumeDescriptor
	{
	public:
		enum : uint64_t
		{
			DESCRIPTOR_POSITION = 0x8000,
		};

		// Throws "Invalid ISO9660 Volume Descriptor." when sector 16 isn't a
		// primary volume descriptor (or the image ends before it).
		explicit CVolumeDescriptor(Framework::CStream& stream);

		uint8_t GetType() const;
		const char* GetStandardId() const;
		const char* GetVolumeId() const;
		uint32_t GetLPathTableAddress() const;
		uint32_t GetOptionalLPathTableAddress() const;

	private:
		uint8_t m_type = 0;
		char m_standardId[6] = {};
		char m_volumeId[33] = {};
		uint32_t m_lPathTableAddress = 0;
		uint32_t m_optionalLPathTableAddress = 0;
	};
}
