/*
 * Clears and reads back a small register area; an index past its end gives 0.
 */
#include "ps2/ee/Timer.h"
#include <cstring>

CTimer::CTimer(CINTC& intc)
    : m_intc(intc)
{
}

void CTimer::Reset()
{
	memset(m_registers, 0, sizeof(m_registers));
}

uint32_t CTimer::GetRegister(unsigned int index) const
{
	return (index < REGISTER_COUNT) ? m_registers[index] : 0;
}
