/*
 * Holds one sound core's register values and copies incoming data into sound RAM. ReceiveDma and
 * WriteWord share m_transferAddress: each stores at it and moves it on, so a transfer continues
 * where the last one stopped. The register front ends set that address, and may block DMA, before
 * data arrives.
 */
#include "iop/SpuBase.h"
#include <algorithm>
#include <cassert>
#include <cstring>

using namespace Iop;

static_assert((CSpuBase::RAM_SIZE & (CSpuBase::RAM_SIZE - 1)) == 0,
              "sound RAM size must be a power of two to wrap by masking");

CSpuBase::CSpuBase(uint8_t* ram)
    : m_ram(ram)
{
}

void CSpuBase::Reset()
{
	// Sound RAM is left alone, since the other core shares it; its owner clears it.
	m_control = 0;
	m_reverbOn = 0;
	m_transferAddress = 0;
	m_reverbWorkStart = 0;
	m_reverbWorkEnd = REVERB_WORK_END_RESET;
	for(auto& voice : m_voices)
	{
		voice = VOICE();
	}
	m_dmaBlocked = false;
}

uint32_t CSpuBase::ReceiveDma(const uint8_t* data, uint32_t blockSize, uint32_t blockCount)
{
	if(m_dmaBlocked || (blockCount == 0))
	{
		return 0;
	}
	for(uint32_t block = 0; block < blockCount; block++)
	{
		// What would run past the end of sound RAM is dropped, not wrapped.
		uint32_t address = m_transferAddress & (m_ramSize - 1);
		// With the address at 0x1FFFF0 and blocks of 0x40, 0x10 bytes are copied and the other
		// 0x30 dropped, yet the address still advances by the full block and wraps to 0x30.
		uint32_t copySize = std::min(blockSize, m_ramSize - address);
		memcpy(m_ram + address, data + static_cast<size_t>(block) * blockSize, copySize);
		m_transferAddress = (address + blockSize) & (m_ramSize - 1);
	}
	return blockCount;
}

uint32_t CSpuBase::GetTransferAddress() const
{
	return m_transferAddress;
}

void CSpuBase::SetTransferAddress(uint32_t address)
{
	// Masking works as a modulo because the size is a power of two: 0x200010 becomes 0x10.
	m_transferAddress = address & (m_ramSize - 1);
}

void CSpuBase::WriteWord(uint16_t value)
{
	// Byte by byte, so even a stray odd address stays inside sound RAM.
	uint32_t mask = m_ramSize - 1;
	// The low byte goes first, the little-endian order the guest uses.
	m_ram[m_transferAddress & mask] = static_cast<uint8_t>(value);
	m_ram[(m_transferAddress + 1) & mask] = static_cast<uint8_t>(value >> 8);
	m_transferAddress = (m_transferAddress + 2) & mask;
}

uint32_t CSpuBase::GetReverbOn() const
{
	return m_reverbOn;
}

void CSpuBase::SetReverbOnLow(uint16_t value)
{
	m_reverbOn = (m_reverbOn & 0xFFFF0000) | value;
}

void CSpuBase::SetReverbOnHigh(uint16_t value)
{
	m_reverbOn = (m_reverbOn & 0x0000FFFF) | (static_cast<uint32_t>(value) << 16);
}

uint32_t CSpuBase::GetReverbWorkStart() const
{
	return m_reverbWorkStart;
}

void CSpuBase::SetReverbWorkStart(uint32_t address)
{
	// Stored as given, without the wrap the transfer address gets, so it reads back unchanged.
	m_reverbWorkStart = address;
}

uint32_t CSpuBase::GetReverbWorkEnd() const
{
	return m_reverbWorkEnd;
}

void CSpuBase::SetReverbWorkEnd(uint32_t address)
{
	m_reverbWorkEnd = address;
}

uint16_t CSpuBase::GetControl() const
{
	return m_control;
}

void CSpuBase::SetControl(uint16_t value)
{
	m_control = value;
}

CSpuBase::VOICE& CSpuBase::GetVoice(unsigned int index)
{
	assert(index < MAX_VOICES);
	// In builds without asserts the index wraps, so 24 gives voice 0 and the access stays inside
	// the array.
	return m_voices[index % MAX_VOICES];
}

const CSpuBase::VOICE& CSpuBase::GetVoice(unsigned int index) const
{
	assert(index < MAX_VOICES);
	return m_voices[index % MAX_VOICES];
}

bool CSpuBase::IsDmaBlocked() const
{
	return m_dmaBlocked;
}

void CSpuBase::SetDmaBlocked(bool blocked)
{
	m_dmaBlocked = blocked;
}
