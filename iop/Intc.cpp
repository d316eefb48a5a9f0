/*
 * Tracks 64 interrupt lines as one status and one mask word, which the registers expose in 32-bit
 * halves. Devices raise lines through AssertLine, and an interrupt is pending while a raised line
 * is also enabled in the mask.
 */
#include "iop/Intc.h"

using namespace Iop;

void CIntc::Reset()
{
	m_status = 0;
	m_mask = 0;
}

void CIntc::AssertLine(unsigned int line)
{
	// Shifting by 64 or more is undefined, so higher lines are ignored.
	if(line < 64)
		m_status |= 1ULL << line;
}

void CIntc::ClearLine(unsigned int line)
{
	if(line < 64)
		m_status &= ~(1ULL << line);
}

bool CIntc::IsLineRaised(unsigned int line) const
{
	return (line < 64) && ((m_status >> line) & 1) != 0;
}

uint64_t CIntc::GetStatus() const
{
	return m_status;
}

uint64_t CIntc::GetMask() const
{
	return m_mask;
}

void CIntc::SetStatus(uint64_t status)
{
	m_status = status;
}

void CIntc::SetMask(uint64_t mask)
{
	m_mask = mask;
}

bool CIntc::HasPendingInterrupt() const
{
	// A masked line stays in the status and becomes pending once its mask bit is set.
	return (m_status & m_mask) != 0;
}

uint32_t CIntc::ReadRegister(uint32_t address) const
{
	switch(address)
	{
	case STATUS0:
		return static_cast<uint32_t>(m_status);
	case MASK0:
		return static_cast<uint32_t>(m_mask);
	case STATUS1:
		return static_cast<uint32_t>(m_status >> 32);
	case MASK1:
		return static_cast<uint32_t>(m_mask >> 32);
	default:
		return 0;
	}
}

void CIntc::WriteRegister(uint32_t address, uint32_t value)
{
	switch(address)
	{
	case STATUS0:
		// Acknowledging writes 0 to the lines it clears.
		m_status &= 0xFFFFFFFF00000000ULL | value;
		break;
	case MASK0:
		m_mask = (m_mask & 0xFFFFFFFF00000000ULL) | value;
		break;
	case STATUS1:
		m_status &= (static_cast<uint64_t>(value) << 32) | 0xFFFFFFFFULL;
		break;
	case MASK1:
		// Unlike the status, a mask write replaces its half outright.
		m_mask = (m_mask & 0xFFFFFFFFULL) | (static_cast<uint64_t>(value) << 32);
		break;
	default:
		break;
	}
}
