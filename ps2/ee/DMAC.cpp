/*
 * Decodes guest accesses to the DMA registers and runs the transfers they start. Channels 0, 1, 2,
 * 4, 8 and 9 are CChannel objects that call back here for guest memory, D_STAT and the completion
 * condition, while 3, 5 and 6 are plain registers handled in place. A CHCR write with the start
 * bit runs its channel before SetRegister returns, so address, count and tag registers have to be
 * written first. Channel 3 instead waits for ReceiveFromIpu to bring data from another thread,
 * which is why its registers sit behind a mutex and D_STAT is atomic.
 */
#include "ps2/ee/DMAC.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "mips/MIPSCpu.h"
#include "framework/state/RegisterStateFile.h"

namespace
{
	const char* const STATE_REGS = "dmac/regs.xml";
	// The channels whose registers a state archive keeps.
	const uint32_t SAVED_CHANNELS[] = {1, 2, 4, 9};
	const uint32_t QWC_MASK = 0xFFFF;

	// Throws on the first transfer of a channel whose public receiver was never replaced, so lost
	// data can't go unnoticed.
	uint32_t NotImplementedReceiver(uint32_t, uint32_t, uint32_t, bool)
	{
		throw std::runtime_error("Not implemented.");
	}

	// Register offsets within a channel's 0x100 bytes.
	enum
	{
		REG_CHCR = 0x00,
		REG_MADR = 0x10,
		REG_QWC = 0x20,
		REG_TADR = 0x30,
		REG_SADR = 0x80,
	};
}

// The lambdas of channels 8 and 9 capture this, so the object has to stay at its address. ram and
// spr are kept as plain pointers and must cover EE_RAM_SIZE and SPR_SIZE bytes, because the guest
// accessors wrap at those sizes.
CDMAC::CDMAC(uint8_t* ram, uint8_t* spr, CMIPSCpu& ee)
    : m_channel0(*this, 0, &NotImplementedReceiver)
    , m_channel1(*this, 1, &NotImplementedReceiver)
    , m_channel2(*this, 2, &NotImplementedReceiver)
    , m_channel4(*this, 4, &NotImplementedReceiver)
    , m_channel8(*this, 8,
                 [this](uint32_t address, uint32_t count, uint32_t, bool) { return ReceiveFromSpr(address, count); })
    , m_channel9(*this, 9,
                 [this](uint32_t address, uint32_t count, uint32_t, bool) { return ReceiveToSpr(address, count); })
    , m_ram(ram)
    , m_spr(spr)
    , m_ee(ee)
{
	Reset();
}

// Receivers stay assigned, so the machine doesn't have to connect them again after a reset.
void CDMAC::Reset()
{
	m_D_STAT = 0;
	m_D_ENABLE = 0;
	m_D_PCR = 0;
	for(Dmac::CChannel* channel : {&m_channel0, &m_channel1, &m_channel2, &m_channel4, &m_channel8, &m_channel9})
	{
		channel->Reset();
	}
	m_D8_SADR = 0;
	m_D9_SADR = 0;
	// Channels 3, 5 and 6 too: a transfer left running must never write
	// into the memory of the next program.
	{
		// The IPU thread may be inside ReceiveFromIpu; under the lock it sees either the old
		// transfer or a fully cleared one, never a start bit with half the registers.
		std::lock_guard<std::mutex> lock(m_channel3Mutex);
		m_D3_CHCR = m_D3_MADR = m_D3_QWC = 0;
	}
	m_D5_CHCR = m_D5_MADR = m_D5_QWC = 0;
	m_D6_CHCR = m_D6_MADR = m_D6_QWC = m_D6_TADR = 0;
}

// Channels 3, 5 and 6 have no CChannel object, so asking for them throws just like a number that
// doesn't exist.
Dmac::CChannel& CDMAC::GetChannel(uint32_t number)
{
	switch(number)
	{
	case 0:
		return m_channel0;
	case 1:
		return m_channel1;
	case 2:
		return m_channel2;
	case 4:
		return m_channel4;
	case 8:
		return m_channel8;
	case 9:
		return m_channel9;
	default:
		throw std::invalid_argument("No such DMA channel.");
	}
}

const Dmac::CChannel& CDMAC::GetChannel(uint32_t number) const
{
	// The cast only shares the lookup: the other overload picks a member without changing it, and
	// the result is const again here.
	return const_cast<CDMAC*>(this)->GetChannel(number);
}

uint32_t CDMAC::GetDStat() const
{
	return m_D_STAT;
}

uint32_t CDMAC::GetDEnable() const
{
	return m_D_ENABLE;
}

// Copies in chunks that stop at the end of the selected memory and go on at its start. Reading 16
// bytes at 0x80003FF8 gives offset 0x3FF8, a first chunk of 0x4000 - 0x3FF8 = 8 bytes, then 8
// bytes from offset 0.
void CDMAC::ReadGuest(uint32_t address, void* buffer, uint32_t size) const
{
	auto output = static_cast<uint8_t*>(buffer);
	bool scratchpad = (address & 0x80000000) != 0;
	const uint8_t* memory = scratchpad ? m_spr : m_ram;
	// Usable as a mask only because both sizes are powers of two; mask + 1 is the size again in
	// the chunk calculation.
	uint32_t mask = scratchpad ? (SPR_SIZE - 1) : (EE_RAM_SIZE - 1);
	uint32_t offset = address & mask;
	while(size != 0)
	{
		uint32_t chunk = std::min(size, mask + 1 - offset);
		memcpy(output, memory + offset, chunk);
		output += chunk;
		size -= chunk;
		offset = 0;
	}
}

// Wraps as ReadGuest does. Input longer than the memory overwrites its own beginning: 0x4010 bytes
// to scratchpad offset 0 leave the last 16 at the start.
void CDMAC::WriteGuest(uint32_t address, const void* buffer, uint32_t size)
{
	auto input = static_cast<const uint8_t*>(buffer);
	bool scratchpad = (address & 0x80000000) != 0;
	uint8_t* memory = scratchpad ? m_spr : m_ram;
	uint32_t mask = scratchpad ? (SPR_SIZE - 1) : (EE_RAM_SIZE - 1);
	uint32_t offset = address & mask;
	while(size != 0)
	{
		uint32_t chunk = std::min(size, mask + 1 - offset);
		memcpy(memory + offset, input, chunk);
		input += chunk;
		size -= chunk;
		offset = 0;
	}
}

void CDMAC::SetStatusBit(uint32_t channel)
{
	// An atomic OR, since the IPU thread can set bit 3 while the emulation thread sets another
	// channel's bit.
	m_D_STAT.fetch_or(1U << channel);
}

// The condition holds once every channel selected in the low ten bits of D_PCR has its D_STAT
// flag. With D_PCR 0x6, a D_STAT of 0x2 gives 0 and 0x6 gives 1; with no channel selected it is 1.
void CDMAC::UpdateCpCond0()
{
	uint32_t waited = m_D_PCR & 0x3FF;
	bool condition = (m_D_STAT & waited) == waited;
	m_ee.state.cop0[COP0_CPCOND0] = condition ? 1 : 0;
}

bool CDMAC::IsInterruptPending() const
{
	// One read of the atomic, so flags and mask come from the same moment. The mask for bit n is
	// bit n + 16: 0x00040004 is pending, 0x00040002 is not.
	uint32_t status = m_D_STAT;
	return ((status & 0xFFFF) & (status >> 16) & 0x63FF) != 0;
}

// Channel 8's receiver: scratchpad to EE RAM, accepting the whole count. m_D8_SADR keeps advancing
// from one call to the next, so successive blocks continue where the last one ended.
uint32_t CDMAC::ReceiveFromSpr(uint32_t address, uint32_t count)
{
	// Bounded: the chunk never exceeds the scratchpad, whatever the count.
	uint8_t block[16];
	for(uint32_t i = 0; i < count; i++)
	{
		// Masking on each quadword wraps the source: after 0x3FF0 the register holds 0x4000, which
		// reads offset 0. Setting bit 31 here and masking it off below fixes the direction
		// whatever the guest wrote.
		ReadGuest(0x80000000 | (m_D8_SADR & (SPR_SIZE - 1)), block, 16);
		WriteGuest(address & (EE_RAM_SIZE - 1), block, 16);
		address += 16;
		m_D8_SADR += 16;
	}
	return count;
}

// The reverse of ReceiveFromSpr, for channel 9: EE RAM to the scratchpad position in m_D9_SADR,
// which a state archive keeps.
uint32_t CDMAC::ReceiveToSpr(uint32_t address, uint32_t count)
{
	uint8_t block[16];
	for(uint32_t i = 0; i < count; i++)
	{
		ReadGuest(address & (EE_RAM_SIZE - 1), block, 16);
		WriteGuest(0x80000000 | (m_D9_SADR & (SPR_SIZE - 1)), block, 16);
		address += 16;
		m_D9_SADR += 16;
	}
	return count;
}

// Takes what the channel still has room for and returns that count in quadwords, so the caller
// knows what is left over. With m_D3_QWC 5 and count 8 it writes 80 bytes, ends the channel and
// returns 5.
uint32_t CDMAC::ReceiveFromIpu(const void* data, uint32_t count)
{
	std::lock_guard<std::mutex> lock(m_channel3Mutex);
	if((m_D3_CHCR & Dmac::CChannel::CHCR_STR) == 0)
	{
		// A stopped channel takes nothing, and the caller keeps its data.
		return 0;
	}
	uint32_t taken = std::min(count, m_D3_QWC);
	WriteGuest(m_D3_MADR, data, taken * 16);
	m_D3_MADR += 16 * taken;
	m_D3_QWC -= taken;
	if(m_D3_QWC == 0)
	{
		m_D3_CHCR &= ~Dmac::CChannel::CHCR_STR;
		SetStatusBit(3);
	}
	return taken;
}

// Runs the whole transfer in one receiver call. The receiver counts bytes, so a QWC of 4 is passed
// as 64; its result isn't used, and the start bit is cleared on return.
void CDMAC::StartSif0(uint32_t value)
{
	m_D5_CHCR = value;
	if(value & Dmac::CChannel::CHCR_STR)
	{
		receiveSif0(m_D5_MADR, m_D5_QWC * 16, 0, false);
		m_D5_CHCR &= ~Dmac::CChannel::CHCR_STR;
		SetStatusBit(5);
	}
}

void CDMAC::StartSif1(uint32_t value)
{
	m_D6_CHCR = value;
	if(value & Dmac::CChannel::CHCR_STR)
	{
		// Also in bytes, and the tag address goes along as the parameter.
		receiveSif1(m_D6_MADR, m_D6_QWC * 16, m_D6_TADR, false);
		m_D6_CHCR &= ~Dmac::CChannel::CHCR_STR;
	}
}

// Registers without a case here read as 0.
uint32_t CDMAC::GetRegister(uint32_t address)
{
	switch(address)
	{
	case 0x10008000:
		return m_channel0.CHCR;
	case 0x10009000:
		return m_channel1.CHCR;
	case 0x1000A000:
		return m_channel2.CHCR;
	case 0x1000A000 + REG_TADR:
		return m_channel2.TADR;
	case 0x1000B000 + REG_CHCR:
	case 0x1000B000 + REG_MADR:
	case 0x1000B000 + REG_QWC:
	{
		// The IPU thread changes these three registers during a transfer, so even a single read
		// takes the lock.
		std::lock_guard<std::mutex> lock(m_channel3Mutex);
		return (address == 0x1000B000) ? m_D3_CHCR : (address == 0x1000B010) ? m_D3_MADR : m_D3_QWC;
	}
	case 0x1000B400 + REG_CHCR:
		return m_channel4.CHCR;
	case 0x1000B400 + REG_MADR:
		return m_channel4.MADR;
	case 0x1000B400 + REG_QWC:
		return m_channel4.QWC;
	case 0x1000B400 + REG_TADR:
		return m_channel4.TADR;
	case 0x1000C000 + REG_CHCR:
		return m_D5_CHCR;
	case 0x1000C000 + REG_MADR:
		return m_D5_MADR;
	case 0x1000C000 + REG_QWC:
		return m_D5_QWC;
	case 0x1000C400 + REG_CHCR:
		return m_D6_CHCR;
	case 0x1000C400 + REG_MADR:
		return m_D6_MADR;
	case 0x1000C400 + REG_QWC:
		return m_D6_QWC;
	case 0x1000C400 + REG_TADR:
		return m_D6_TADR;
	case 0x1000D000 + REG_CHCR:
		return m_channel8.CHCR;
	case 0x1000D000 + REG_MADR:
		return m_channel8.MADR;
	case 0x1000D400 + REG_CHCR:
		return m_channel9.CHCR;
	case 0x1000D400 + REG_MADR:
		return m_channel9.MADR;
	case D_STAT_ADDRESS:
		return m_D_STAT;
	case D_PCR_ADDRESS:
		return m_D_PCR;
	case 0x1000F520:
		// The enable register is read at this address and written at another, 0x1000F590.
		return m_D_ENABLE;
	default:
		return 0;
	}
}

// Writes to addresses without a case are ignored. A CHCR write can run receivers and throw from
// here, as Execute does.
void CDMAC::SetRegister(uint32_t address, uint32_t value)
{
	switch(address)
	{
	case 0x10008000:
		m_channel0.WriteChcr(value);
		break;
	case 0x10008000 + REG_MADR:
		m_channel0.MADR = value;
		break;
	case 0x10008000 + REG_QWC:
		// Keeps counts to 16 bits, here and for the other channels, so a transfer is at most 65535
		// quadwords.
		m_channel0.QWC = value & QWC_MASK;
		break;
	case 0x10008000 + REG_TADR:
		m_channel0.TADR = value;
		break;
	case 0x10009000:
		m_channel1.WriteChcr(value);
		break;
	case 0x10009000 + REG_MADR:
		m_channel1.MADR = value;
		break;
	case 0x10009000 + REG_QWC:
		m_channel1.QWC = value & QWC_MASK;
		break;
	case 0x10009000 + REG_TADR:
		m_channel1.TADR = value;
		break;
	case 0x1000A000:
		m_channel2.WriteChcr(value);
		break;
	case 0x1000A000 + REG_MADR:
		m_channel2.MADR = value;
		break;
	case 0x1000A000 + REG_QWC:
		m_channel2.QWC = value & QWC_MASK;
		break;
	case 0x1000A000 + REG_TADR:
		m_channel2.TADR = value;
		break;
	case 0x1000B000 + REG_CHCR:
	case 0x1000B000 + REG_MADR:
	case 0x1000B000 + REG_QWC:
	{
		// Held so that a start bit written here becomes visible to the IPU thread together with
		// the address and count written before it.
		std::lock_guard<std::mutex> lock(m_channel3Mutex);
		if(address == 0x1000B000)
		{
			m_D3_CHCR = value;
		}
		else if(address == 0x1000B010)
		{
			m_D3_MADR = value;
		}
		else
		{
			m_D3_QWC = value & QWC_MASK;
		}
		break;
	}
	case 0x1000B400 + REG_CHCR:
		m_channel4.WriteChcr(value);
		break;
	case 0x1000B400 + REG_MADR:
		m_channel4.MADR = value;
		break;
	case 0x1000B400 + REG_QWC:
		m_channel4.QWC = value & QWC_MASK;
		break;
	case 0x1000B400 + REG_TADR:
		m_channel4.TADR = value;
		break;
	case 0x1000C000 + REG_CHCR:
		StartSif0(value);
		break;
	case 0x1000C000 + REG_MADR:
		m_D5_MADR = value;
		break;
	case 0x1000C000 + REG_QWC:
		m_D5_QWC = value & QWC_MASK;
		break;
	case 0x1000C400 + REG_CHCR:
		StartSif1(value);
		break;
	case 0x1000C400 + REG_MADR:
		m_D6_MADR = value;
		break;
	case 0x1000C400 + REG_QWC:
		m_D6_QWC = value & QWC_MASK;
		break;
	case 0x1000C400 + REG_TADR:
		m_D6_TADR = value;
		break;
	case 0x1000D000 + REG_CHCR:
		m_channel8.WriteChcr(value);
		break;
	case 0x1000D000 + REG_MADR:
		m_channel8.MADR = value;
		break;
	case 0x1000D000 + REG_QWC:
		m_channel8.QWC = value & QWC_MASK;
		break;
	case 0x1000D000 + REG_SADR:
		m_D8_SADR = value;
		break;
	case 0x1000D400 + REG_CHCR:
		m_channel9.WriteChcr(value);
		break;
	case 0x1000D400 + REG_MADR:
		m_channel9.MADR = value;
		break;
	case 0x1000D400 + REG_QWC:
		m_channel9.QWC = value & QWC_MASK;
		break;
	case 0x1000D400 + REG_TADR:
		m_channel9.TADR = value;
		break;
	case 0x1000D400 + REG_SADR:
		m_D9_SADR = value;
		break;
	case D_STAT_ADDRESS:
	{
		// Flags written as 1 are cleared, mask bits written as 1 toggled.
		uint32_t status = m_D_STAT;
		// With D_STAT 0x00040006, writing 0x00040002 clears flag 1 and switches off mask bit 2,
		// leaving 0x00000004.
		status &= ~(value & 0xFFFF);
		status ^= (value & 0xFFFF0000);
		m_D_STAT = status;
		// Clearing a flag can make the condition false, and the EE may test it right after this
		// write.
		UpdateCpCond0();
		break;
	}
	case D_PCR_ADDRESS:
		m_D_PCR = value;
		break;
	case 0x1000F590:
		m_D_ENABLE = value;
		break;
	default:
		break;
	}
}

// Has to list the same members in the same order as SaveState adds them; both walk SAVED_CHANNELS
// after the register file.
std::vector<std::string> CDMAC::GetStateMemberNames()
{
	std::vector<std::string> names = {STATE_REGS};
	for(uint32_t number : SAVED_CHANNELS)
	{
		names.push_back(Dmac::CChannel::GetStateMemberName(number));
	}
	return names;
}

void CDMAC::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto registers = new CRegisterStateFile(STATE_REGS);
	registers->SetRegister32("D_STAT", m_D_STAT);
	registers->SetRegister32("D_PCR", m_D_PCR);
	registers->SetRegister32("D9_SADR", m_D9_SADR);
	archive.AddFile(registers);
	for(uint32_t number : SAVED_CHANNELS)
	{
		GetChannel(number).SaveState(archive);
	}
}

void CDMAC::LoadState(Framework::CZipArchiveReader& archive)
{
	{
		// The enclosing braces release this stream before the channels open members of their own.
		auto stream = archive.OpenMember(STATE_REGS);
		CRegisterStateFile registers(*stream);
		m_D_STAT = registers.GetRegister32("D_STAT");
		m_D_PCR = registers.GetRegister32("D_PCR");
		m_D9_SADR = registers.GetRegister32("D9_SADR");
	}
	for(uint32_t number : SAVED_CHANNELS)
	{
		GetChannel(number).LoadState(archive);
	}
}
