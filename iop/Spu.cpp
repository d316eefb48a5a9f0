/*
 * Translates 16-bit register accesses into calls on one CSpuBase, which holds the state except for
 * the status word kept here. Writes below VOICE_END are split into a voice and an offset; the rest
 * go through a switch. The core keeps byte addresses while these registers count in units of 8
 * bytes, so addresses are scaled on the way in and out.
 */
#include "iop/Spu.h"
#include "iop/SpuBase.h"

using namespace Iop;

CSpu::CSpu(CSpuBase& core)
    : m_core(core)
{
}

void CSpu::Reset()
{
	m_status0 = 0;
}

uint32_t CSpu::ReadRegister(uint32_t address)
{
	// The voice registers are write-only in this set.
	switch(address)
	{
	case REVERB_0:
		return m_core.GetReverbOn() & 0xFFFF;
	case REVERB_1:
		return m_core.GetReverbOn() >> 16;
	case BUFFER_ADDR:
		return (m_core.GetTransferAddress() / 8) & 0xFFFF;
	case SPU_CTRL0:
		return m_core.GetControl();
	case SPU_STATUS0:
		return m_status0;
	default:
		return 0;
	}
}

void CSpu::WriteRegister(uint32_t address, uint32_t value)
{
	uint16_t value16 = static_cast<uint16_t>(value);
	if((address >= REGS_BEGIN) && (address < VOICE_END))
	{
		uint32_t offset = address - REGS_BEGIN;
		// Each voice has 16 bytes: 0x1F801C26 is offset 0x26, so voice 2, register 6, its address.
		WriteVoiceRegister(offset / VOICE_SIZE, offset % VOICE_SIZE, value16);
		return;
	}
	switch(address)
	{
	case REVERB_0:
		m_core.SetReverbOnLow(value16);
		break;
	case REVERB_1:
		m_core.SetReverbOnHigh(value16);
		break;
	case REVERB_WORK:
		m_core.SetReverbWorkStart(static_cast<uint32_t>(value16) * 8);
		break;
	case BUFFER_ADDR:
		m_core.SetTransferAddress(static_cast<uint32_t>(value16) * 8);
		break;
	case SPU_DATA:
		m_core.WriteWord(value16);
		break;
	case SPU_CTRL0:
		m_core.SetControl(value16);
		break;
	case SPU_STATUS0:
		m_status0 = value16;
		break;
	default:
		break;
	}
}

void CSpu::WriteVoiceRegister(unsigned int voiceIndex, uint32_t offset, uint16_t value)
{
	auto& voice = m_core.GetVoice(voiceIndex);
	switch(offset)
	{
	case VOL_LEFT:
		voice.volumeLeft = value;
		break;
	case VOL_RIGHT:
		voice.volumeRight = value;
		break;
	case PITCH:
		voice.pitch = value;
		break;
	case ADDRESS:
		voice.address = static_cast<uint32_t>(value) * 8;
		// A new start address also moves the playing position, so a later read of the current
		// address doesn't show the old one.
		voice.current = voice.address;
		break;
	case ADSR_LEVEL:
		voice.adsrLevel = value;
		break;
	case ADSR_RATE:
		voice.adsrRate = value;
		break;
	default:
		break;
	}
}
