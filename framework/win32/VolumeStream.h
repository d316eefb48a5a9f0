#pragma once

#include <windows.h>
#include "framework/Stream.h"

namespace Framework
{
	namespace Win32
	{
		// Reads a raw optical-drive volume in whole 2,048-byte sectors,
		// keeping the last sector read.
		class CVolumeStream : public CStream
		{
		public:
			explicit CVolumeStream(char driveLetter);
			// Takes ownership of an already open device (or file) handle.
			explicit CVolumeStream(HANDLE device);
			~CVolumeStream() override;

			CVolumeStream(const CVolumeStream&) = delete;
			CVolumeStream& operator=(const CVolumeStream&) = delete;

			void Seek(int64_t offset, StreamSeekOrigin origin) override;
			uint64_t Tell() override;
			// Returns fewer bytes than asked when the device fails.
			uint64_t Read(void* buffer, uint64_t size) override;
			uint64_t Write(const void* buffer, uint64_t size) override;
			bool IsEOF() override;

		private:
			enum : uint64_t
			{
				SECTOR_SIZE = 0x800,
				NO_SECTOR = 0x7FF,
			};

			bool LoadSector(uint64_t sectorStart);

			HANDLE m_device = INVALID_HANDLE_VALUE;
			uint8_t* m_sector = nullptr;
			uint64_t m_sectorStart = NO_SECTOR;
			uint64_t m_position = 0;
		};
	}
}
