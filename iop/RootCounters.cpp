/*
 * Turns elapsed ticks into counts and raises an interrupt line when a counter reaches its limit.
 * Update does the work; ReadRegister and WriteRegister give the guest the same COUNTER fields that
 * Update runs on, so a written count, mode or target takes effect at the next Update.
 */
#include "iop/RootCounters.h"
#include "iop/Intc.h"

using namespace Iop;

CRootCounters::CRootCounters(CIntc& intc)
    : m_intc(intc)
{
	Reset();
}

void CRootCounters::Reset()
{
	for(auto& counter : m_counters)
	{
		counter = COUNTER();
	}
}

void CRootCounters::Update(uint32_t ticks)
{
	for(unsigned int i = 0; i < COUNTER_COUNT; i++)
	{
		auto& counter = m_counters[i];
		// Counter 2 alone can be held still by its mode.
		if((i == 2) && (counter.mode & MODE_STOP))
			continue;
		// The remainder carries ticks too few for a whole count into the next call. With divider
		// 8, remainder 5 and 20 ticks, the total is 25: 3 counts, remainder 1.
		uint64_t total = static_cast<uint64_t>(ticks) + counter.remainder;
		counter.remainder = static_cast<uint32_t>(total % counter.divider);
		uint64_t count = counter.count + total / counter.divider;
		uint32_t limit = (counter.mode & MODE_TARGET_ENABLE) ? counter.target : 0xFFFF;
		if(count >= limit)
		{
			// Subtracting the limit instead of zeroing the count keeps the overshoot: 105 against
			// a target of 100 leaves 5.
			count -= limit;
			const uint32_t interruptMode = MODE_INTERRUPT | MODE_REPEAT;
			if((counter.mode & interruptMode) == interruptMode)
			{
				m_intc.AssertLine(LINE_BASE + i);
			}
		}
		counter.count = static_cast<uint16_t>(count);
	}
}

const CRootCounters::COUNTER& CRootCounters::GetCounter(unsigned int index) const
{
	return m_counters[index % COUNTER_COUNT];
}

uint32_t CRootCounters::ReadRegister(uint32_t address) const
{
	if((address < REGISTER_BASE) || (address >= REGISTER_END))
		return 0;
	// Registers sit 0x10 apart: 0x1F801124 gives counter 2, offset 4, its mode.
	const auto& counter = m_counters[(address - REGISTER_BASE) / 0x10];
	switch((address - REGISTER_BASE) & 0xF)
	{
	case OFFSET_COUNT:
		return counter.count;
	case OFFSET_MODE:
		return counter.mode;
	case OFFSET_TARGET:
		return counter.target;
	default:
		return 0;
	}
}

void CRootCounters::WriteRegister(uint32_t address, uint32_t value)
{
	if((address < REGISTER_BASE) || (address >= REGISTER_END))
		return;
	auto& counter = m_counters[(address - REGISTER_BASE) / 0x10];
	switch((address - REGISTER_BASE) & 0xF)
	{
	case OFFSET_COUNT:
		counter.count = static_cast<uint16_t>(value);
		break;
	case OFFSET_MODE:
		counter.mode = value;
		break;
	case OFFSET_TARGET:
		counter.target = static_cast<uint16_t>(value);
		break;
	default:
		break;
	}
}
