/*
 * Decodes register addresses for the DMA controller, keeping DPCR and DICR itself and passing the
 * rest to the channel that owns the address. A channel that finishes calls back into AssertLine,
 * which records it in DICR and raises interrupt lines in CIntc.
 */
#include "iop/Dmac.h"
#include "iop/Intc.h"

using namespace Iop;

// The channels get a reference to a controller still under construction, which works because their
// constructor only stores it.
CDmac::CDmac(uint8_t* ram, CIntc& intc)
    : m_ram(ram)
    , m_intc(intc)
    , m_channel4(CHANNEL_SPU0, CHANNEL4_BASE, *this)
    , m_channel8(CHANNEL_SPU1, CHANNEL8_BASE, *this)
{
}

void CDmac::Reset()
{
	m_dpcr = 0;
	m_dicr = 0;
	m_channel4.Reset();
	m_channel8.Reset();
}

Dmac::CChannel* CDmac::GetChannel(unsigned int number)
{
	switch(number)
	{
	case CHANNEL_SPU0:
		return &m_channel4;
	case CHANNEL_SPU1:
		return &m_channel8;
	default:
		return nullptr;
	}
}

void CDmac::SetReceiver(unsigned int channel, const Dmac::CChannel::Receiver& receiver)
{
	if(auto* found = GetChannel(channel))
		found->SetReceiver(receiver);
}

uint8_t* CDmac::GetRam() const
{
	return m_ram;
}

uint32_t CDmac::GetDpcr() const
{
	return m_dpcr;
}

uint32_t CDmac::GetDicr() const
{
	return m_dicr;
}

void CDmac::SetDicr(uint32_t value)
{
	m_dicr = value;
}

void CDmac::AssertLine(unsigned int channel)
{
	// DICR has flags for channels 0-6 only.
	if(channel < 7)
		m_dicr |= 1U << (DICR_FLAG_BASE + channel);
	m_intc.AssertLine(LINE_DMA);
	m_intc.AssertLine(LINE_CHANNEL_BASE + channel);
}

const Dmac::CChannel* CDmac::FindChannel(uint32_t address) const
{
	if((address >= CHANNEL4_BASE) && (address < CHANNEL4_BASE + 0x10))
		return &m_channel4;
	if((address >= CHANNEL8_BASE) && (address < CHANNEL8_END))
		return &m_channel8;
	return nullptr;
}

Dmac::CChannel* CDmac::FindChannel(uint32_t address)
{
	// Reuses the const lookup; casting back is valid because this object isn't const.
	return const_cast<Dmac::CChannel*>(static_cast<const CDmac*>(this)->FindChannel(address));
}

uint32_t CDmac::ReadRegister(uint32_t address) const
{
	switch(address)
	{
	case DPCR:
		return m_dpcr;
	case DICR:
		return m_dicr;
	default:
		break;
	}
	const auto* channel = FindChannel(address);
	return channel ? channel->ReadRegister(address) : 0;
}

void CDmac::WriteRegister(uint32_t address, uint32_t value)
{
	switch(address)
	{
	case DPCR:
		m_dpcr = value;
		return;
	// With flags 0x30000000, writing 0x10000000 leaves 0x20000000; the low 24 bits are simply
	// replaced.
	case DICR:
		// The flags are acknowledged by writing 1 to them.
		m_dicr = (value & ~DICR_FLAGS) | (m_dicr & DICR_FLAGS & ~value);
		return;
	default:
		break;
	}
	if(auto* channel = FindChannel(address))
		channel->WriteRegister(address, value);
}
