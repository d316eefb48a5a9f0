#pragma once

#include <cstdint>
#include <functional>
#include "iop/modules/Module.h"

class CISO9660;

namespace Iop
{
	// "cdvdman": disc reads for IOP code, served at once from the mounted
	// image (no drive timing, no interrupt).
	class CCdvdman : public CModule
	{
	public:
		enum
		{
			FUNCTION_CDREAD = 6,
			FUNCTION_CDSYNC = 11,
		};

		enum : uint32_t
		{
			SECTOR_MASK = 0x1FFFFF,
			IOP_BUFFER_MASK = 0x1FFFFF,
		};

		// IOP RAM written by a read (offset, size): compiled code there is
		// stale.
		typedef std::function<void(uint32_t address, uint32_t size)> WriteHandler;

		explicit CCdvdman(uint8_t* ram);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// Not owned; null when no disc is mounted.
		void SetIsoImage(CISO9660* image);
		void SetWriteHandler(WriteHandler handler);

		uint32_t CdRead(uint32_t sector, uint32_t count, uint32_t buffer, uint32_t mode);

	private:
		uint8_t* m_ram;
		CISO9660* m_image = nullptr;
		WriteHandler m_writeHandler;
	};
}
