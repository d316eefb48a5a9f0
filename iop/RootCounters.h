#pragma once

#include <cstdint>

namespace Iop
{
	class CIntc;

	// The four root counters. Each counts ticks through a divider and,
	// at its limit, wraps and may raise INTC line 4 + its number.
	class CRootCounters
	{
	public:
		enum
		{
			COUNTER_COUNT = 4,
			DEFAULT_DIVIDER = 8,
			LINE_BASE = 4,
		};

		enum : uint32_t
		{
			REGISTER_BASE = 0x1F801100,
			REGISTER_END = 0x1F801140,
		};

		enum REGISTER_OFFSET : uint32_t
		{
			OFFSET_COUNT = 0x0,
			OFFSET_MODE = 0x4,
			OFFSET_TARGET = 0x8,
		};

		enum MODE_BIT : uint32_t
		{
			MODE_STOP = 0x01,
			MODE_TARGET_ENABLE = 0x08,
			MODE_INTERRUPT = 0x10,
			MODE_REPEAT = 0x40,
		};

		struct COUNTER
		{
			uint16_t count = 0;
			uint32_t mode = 0;
			uint16_t target = 0;
			uint32_t divider = DEFAULT_DIVIDER;
			uint32_t remainder = 0;
		};

		explicit CRootCounters(CIntc& intc);

		void Reset();
		void Update(uint32_t ticks);

		const COUNTER& GetCounter(unsigned int index) const;

		// Unknown addresses read 0 and ignore writes.
		uint32_t ReadRegister(uint32_t address) const;
		void WriteRegister(uint32_t address, uint32_t value);

	private:
		CIntc& m_intc;
		COUNTER m_counters[COUNTER_COUNT];
	};
}
