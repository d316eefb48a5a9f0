/*
 * Holds one channel's registers and feeds blocks of IOP RAM to the receiver. Setting the start bit
 * runs the transfer inside the register write. A receiver that takes nothing ends the loop early,
 * leaving the start bit set and the untaken count in BCR.
 */
#include "iop/DmacChannel.h"
#include "iop/Dmac.h"
#include <algorithm>

using namespace Iop;
using namespace Iop::Dmac;

CChannel::CChannel(unsigned int number, uint32_t baseAddress, CDmac& dmac)
    : m_number(number)
    , m_baseAddress(baseAddress)
    , m_dmac(dmac)
{
}

// The receiver is kept, so it needn't be set again.
void CChannel::Reset()
{
	m_madr = 0;
	m_bcr = 0;
	m_chcr = 0;
}

void CChannel::SetReceiver(const Receiver& receiver)
{
	m_receiver = receiver;
}

unsigned int CChannel::GetNumber() const
{
	return m_number;
}

uint32_t CChannel::GetBaseAddress() const
{
	return m_baseAddress;
}

uint32_t CChannel::GetMadr() const
{
	return m_madr;
}

uint32_t CChannel::GetBcr() const
{
	return m_bcr;
}

uint32_t CChannel::GetChcr() const
{
	return m_chcr;
}

uint32_t CChannel::ReadRegister(uint32_t address) const
{
	switch(address - m_baseAddress)
	{
	case OFFSET_MADR:
		return m_madr;
	case OFFSET_BCR:
		return m_bcr;
	case OFFSET_CHCR:
		return m_chcr;
	default:
		return 0;
	}
}

void CChannel::WriteRegister(uint32_t address, uint32_t value)
{
	switch(address - m_baseAddress)
	{
	case OFFSET_MADR:
		m_madr = value;
		break;
	case OFFSET_BCR:
		m_bcr = value;
		break;
	case OFFSET_BCR_COUNT:
		// A halfword write to the count keeps the block size: 0x10 in BCR and a value of 2 give
		// 0x00020010, two blocks of 64 bytes.
		m_bcr = (m_bcr & 0xFFFF) | (value << 16);
		break;
	case OFFSET_CHCR:
		m_chcr = value;
		// The transfer starts at once, so MADR and BCR must already be written.
		if(m_chcr & CHCR_START)
			ResumeDma();
		break;
	default:
		break;
	}
}

void CChannel::ResumeDma()
{
	if(!(m_chcr & CHCR_START))
		return;
	const uint32_t blockSize = (m_bcr & 0xFFFF) * 4;
	uint32_t blockCount = m_bcr >> 16;
	uint32_t taken = 0;
	if(m_receiver)
	{
		// Block by block, so that a block running past the end of RAM is
		// cut there instead of reading beyond it.
		uint8_t* ram = m_dmac.GetRam();
		for(; taken < blockCount; taken++)
		{
			uint32_t source = (m_madr + taken * blockSize) & CDmac::RAM_MASK;
			// A 128-byte block at 0x1FFFC0 is cut to the 64 bytes left.
			uint32_t size = std::min(blockSize, CDmac::RAM_SIZE - source);
			if(m_receiver(ram + source, size, 1) == 0)
				break;
		}
	}
	blockCount -= taken;
	m_bcr = (m_bcr & 0xFFFF) | (blockCount << 16);
	if(blockCount == 0)
	{
		// Cleared before the interrupt is raised, so the channel already reads as stopped.
		m_chcr &= ~CHCR_START;
		m_dmac.AssertLine(m_number);
	}
}
