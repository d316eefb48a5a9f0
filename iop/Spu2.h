#pragma once

#include "iop/Spu2Core.h"
#include <cstdint>

namespace Iop
{
	class CSpuBase;

	// The newer register set at 0x1F900000-0x1F90FFFF, routed to core 0 or 1.
	class CSpu2
	{
	public:
		enum
		{
			CORE_COUNT = 2,
		};

		enum REGISTER : uint32_t
		{
			REGS_BEGIN = 0x1F900000,
			CORE_SPLIT_END = 0x1F900760,
			EXTRA_END = 0x1F9007B0,
			EXTRA_SIZE = 40,
			REGS_END = 0x1F910000,
		};

		CSpu2(CSpuBase& core0, CSpuBase& core1);

		// Zeroes both cores' ADMA values.
		void Reset();

		Spu2::CCore& GetCore(unsigned int index);

		uint32_t ReadRegister(uint32_t address);
		void WriteRegister(uint32_t address, uint32_t value);

	private:
		// Finds the core behind an address and folds it onto core 0's;
		// null for addresses no core answers.
		Spu2::CCore* Route(uint32_t address, uint32_t& coreAddress);

		Spu2::CCore m_core0;
		Spu2::CCore m_core1;
	};
}
