/*
 * Decodes one core's registers into reads and writes of a CSpuBase, where all but the ADMA value
 * is stored. ReadRegister and WriteRegister first offer the address to the voice helpers, which
 * report whether it lies in a per-voice window, and only then try the single registers. Addresses
 * wider than 16 bits pass through the four small functions at the top, which split them into
 * register halves and merge them back.
 */
#include "iop/Spu2Core.h"
#include "iop/SpuBase.h"

using namespace Iop;
using namespace Iop::Spu2;

// Byte addresses split in two 16-bit registers: "hi" holds bits 17 and up,
// "lo" bits 1-16, the way the hardware counts in 16-bit words.
static uint32_t AddressHi(uint32_t address)
{
	// Byte address 0x21234 splits into hi 1 and lo 0x091A.
	return (address >> 17) & 0xFFFF;
}

static uint32_t AddressLo(uint32_t address)
{
	return (address >> 1) & 0xFFFF;
}

static uint32_t SetAddressHi(uint32_t address, uint16_t value)
{
	// Keeps bits 0-16, so the halves can be written in either order. The value's top bit would
	// land past bit 31 and is lost.
	return (address & 0x1FFFF) | (static_cast<uint32_t>(value) << 17);
}

static uint32_t SetAddressLo(uint32_t address, uint16_t value)
{
	// Keeps bit 0 and everything from bit 17 up.
	return (address & ~0x1FFFEu) | (static_cast<uint32_t>(value) << 1);
}

CCore::CCore(unsigned int index, CSpuBase& core)
    : m_index(index)
    , m_name("iop_spu2_core_" + std::to_string(index))
    , m_core(core)
{
}

void CCore::Reset()
{
	// The DMA block that an ADMA write sets lives in the sound core and stays until
	// CSpuBase::Reset, so the two resets belong together.
	m_adma = 0;
}

unsigned int CCore::GetIndex() const
{
	return m_index;
}

const std::string& CCore::GetName() const
{
	return m_name;
}

CSpuBase& CCore::GetCore()
{
	return m_core;
}

uint16_t CCore::GetAdma() const
{
	return m_adma;
}

uint32_t CCore::ReadRegister(uint32_t address)
{
	uint32_t result = 0;
	// The voice windows end at 0x1F900180 and 0x1F9002E0, the second just where REVERB_START_HI
	// begins, so testing them first hides none of the registers below.
	if(ReadVoiceRegister(address, result))
	{
		return result;
	}
	switch(address)
	{
	case ATTR:
		return m_core.GetControl();
	case TRANSFER_ADDR_HI:
		return AddressHi(m_core.GetTransferAddress());
	case ADMA:
		return m_adma;
	case REVERB_START_LO:
		return AddressLo(m_core.GetReverbWorkStart());
	case REVERB_END:
		// The stored end is exclusive, hence the 1 taken off: 0x100000 reads back as 7, the value
		// that set it.
		return ((m_core.GetReverbWorkEnd() - 1) >> 17) & 0xFFFF;
	case STATUS:
		// A set transfer mode reads as ready at once: programs poll for it.
		return (m_core.GetControl() & 0x30) ? 0x80 : 0;
	default:
		return 0;
	}
}

void CCore::WriteRegister(uint32_t address, uint32_t value)
{
	uint16_t value16 = static_cast<uint16_t>(value);
	if(WriteVoiceRegister(address, value16))
	{
		return;
	}
	switch(address)
	{
	case REVERB_ON_LOW:
		m_core.SetReverbOnLow(value16);
		break;
	case REVERB_ON_HIGH:
		m_core.SetReverbOnHigh(value16);
		break;
	case ATTR:
		m_core.SetControl(value16);
		break;
	case TRANSFER_ADDR_HI:
		// The other half comes from the current address, which the core has already wrapped to
		// sound RAM and which data writes and DMA move on.
		m_core.SetTransferAddress(SetAddressHi(m_core.GetTransferAddress(), value16));
		break;
	case TRANSFER_ADDR_LO:
		m_core.SetTransferAddress(SetAddressLo(m_core.GetTransferAddress(), value16));
		break;
	case TRANSFER_DATA:
		m_core.WriteWord(value16);
		break;
	case ADMA:
		m_adma = value16;
		// While the value is nonzero, ReceiveDma takes no blocks; writing 0 lets transfers through
		// again.
		m_core.SetDmaBlocked(value16 != 0);
		break;
	case REVERB_START_HI:
		m_core.SetReverbWorkStart(SetAddressHi(m_core.GetReverbWorkStart(), value16));
		break;
	case REVERB_START_LO:
		m_core.SetReverbWorkStart(SetAddressLo(m_core.GetReverbWorkStart(), value16));
		break;
	case REVERB_END:
		// Names the last 128 KB bank to use, and the end is the start of the next: 7 gives
		// 0x100000. Four bits keep the highest end at 0x200000, the size of sound RAM.
		m_core.SetReverbWorkEnd(((value16 & 0xFu) << 17) + 0x20000);
		break;
	default:
		break;
	}
}

bool CCore::ReadVoiceRegister(uint32_t address, uint32_t& result) const
{
	const uint32_t voiceEnd = VOICE_BEGIN + VOICE_SIZE * CSpuBase::MAX_VOICES;
	const uint32_t addressEnd = ADDRESS_BEGIN + ADDRESS_SIZE * CSpuBase::MAX_VOICES;
	if((address >= VOICE_BEGIN) && (address < voiceEnd))
	{
		uint32_t offset = address - VOICE_BEGIN;
		// 0x1F900034 is offset 52: voice 3, register 4, its pitch.
		const auto& voice = m_core.GetVoice(offset / VOICE_SIZE);
		switch(offset % VOICE_SIZE)
		{
		case 0:
			result = voice.volumeLeft;
			break;
		case 2:
			result = voice.volumeRight;
			break;
		case 4:
			result = voice.pitch;
			break;
		case 6:
			result = voice.adsrLevel;
			break;
		case 8:
			result = voice.adsrRate;
			break;
		default:
			result = 0;
			break;
		}
		// Unused offsets inside the window count as handled too, so they read 0 without reaching
		// the caller's switch.
		return true;
	}
	if((address >= ADDRESS_BEGIN) && (address < addressEnd))
	{
		uint32_t offset = address - ADDRESS_BEGIN;
		const auto& voice = m_core.GetVoice(offset / ADDRESS_SIZE);
		// Entries are 12 bytes: 0x1F9001CE is offset 14, so voice 1, register 2, the low half of
		// its start address.
		switch(offset % ADDRESS_SIZE)
		{
		case 0:
			result = AddressHi(voice.address);
			break;
		case 2:
			result = AddressLo(voice.address);
			break;
		case 8:
			result = AddressHi(voice.current);
			break;
		case 10:
			result = AddressLo(voice.current);
			break;
		default:
			result = 0;
			break;
		}
		return true;
	}
	return false;
}

bool CCore::WriteVoiceRegister(uint32_t address, uint16_t value)
{
	const uint32_t voiceEnd = VOICE_BEGIN + VOICE_SIZE * CSpuBase::MAX_VOICES;
	const uint32_t addressEnd = ADDRESS_BEGIN + ADDRESS_SIZE * CSpuBase::MAX_VOICES;
	if((address >= VOICE_BEGIN) && (address < voiceEnd))
	{
		uint32_t offset = address - VOICE_BEGIN;
		auto& voice = m_core.GetVoice(offset / VOICE_SIZE);
		switch(offset % VOICE_SIZE)
		{
		case 0:
			voice.volumeLeft = value;
			break;
		case 2:
			voice.volumeRight = value;
			break;
		case 4:
			voice.pitch = value;
			break;
		case 6:
			voice.adsrLevel = value;
			break;
		case 8:
			voice.adsrRate = value;
			break;
		default:
			break;
		}
		return true;
	}
	if((address >= ADDRESS_BEGIN) && (address < addressEnd))
	{
		uint32_t offset = address - ADDRESS_BEGIN;
		auto& voice = m_core.GetVoice(offset / ADDRESS_SIZE);
		switch(offset % ADDRESS_SIZE)
		{
		case 0:
			// Only the start address changes; voice.current stays as it was.
			voice.address = SetAddressHi(voice.address, value);
			break;
		case 2:
			voice.address = SetAddressLo(voice.address, value);
			break;
		default:
			// The current address is the voice's to move; writes are ignored.
			break;
		}
		return true;
	}
	return false;
}
