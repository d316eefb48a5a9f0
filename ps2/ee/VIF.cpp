/*
 * Passes DMA blocks to the VIF1 decoder and holds the running flags that both vector units share.
 * ReceiveVif1 points a CFifoStream at the new block, lets the decoder consume what it can and
 * returns the number of quadwords taken, so that the channel can send the rest again. The stream
 * serves bytes left in its small queue before those of the new block, which lets a command
 * continue across blocks. The decoders set and clear their bits in VPU_STAT through this class.
 */
#include "ps2/ee/VIF.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "ps2/Ps2Const.h"
#include "ps2/ee/VPU.h"
#include "ps2/ee/VPU1.h"

namespace
{
	const char* const STATE_REGS_XML = "vif/regs.xml";
	const char* const STATE_REGS_VPU_STAT = "VPU_STAT";

	const uint32_t SCRATCHPAD_BIT = 0x80000000;
}

//---------------------------------------------------------------------------
// CFifoStream

CVIF::CFifoStream::CFifoStream(uint8_t* ram, uint8_t* spr)
    : m_ram(ram)
    , m_spr(spr)
{
}

void CVIF::CFifoStream::Reset()
{
	m_source = nullptr;
	m_sourceMask = 0;
	m_queueStart = 0;
	m_queueEnd = 0;
	m_nextAddress = 0;
	m_endAddress = 0;
	m_position = 0;
}

void CVIF::CFifoStream::SetDmaParams(uint32_t address, uint32_t size)
{
	if(address & SCRATCHPAD_BIT)
	{
		m_source = m_spr;
		// Using size - 1 as a mask needs a memory whose size is a power of two.
		m_sourceMask = PS2::EE_SPR_SIZE - 1;
	}
	else
	{
		m_source = m_ram;
		m_sourceMask = PS2::EE_RAM_SIZE - 1;
	}
	m_nextAddress = address & m_sourceMask;
	// The end is not masked, so end minus next stays the number of bytes left even when the block
	// runs over the end of memory; wrapping happens when bytes are read. The queue is not touched,
	// so older bytes come first.
	m_endAddress = m_nextAddress + size;
}

void CVIF::CFifoStream::LoadQword()
{
	// The block is loaded in steps of 16 bytes, so its size has to be a multiple of 16, as
	// ReceiveVif1 makes it. Read calls this with an empty queue, which leaves room for the
	// quadword.
	if(m_endAddress - m_nextAddress < 16)
	{
		throw std::runtime_error("Tried to read past the end of the VIF's block.");
	}
	CopyFromSource(m_queue + m_queueEnd, 16);
	m_queueEnd += 16;
}

void CVIF::CFifoStream::CopyFromSource(uint8_t* destination, uint32_t size)
{
	uint32_t offset = m_nextAddress & m_sourceMask;
	// A copy that stays inside the memory is done in one piece. Otherwise it goes byte by byte: 16
	// bytes starting 8 before the end take their last 8 from offset 0.
	if(offset + size <= m_sourceMask + 1)
	{
		memcpy(destination, m_source + offset, size);
	}
	else
	{
		for(uint32_t i = 0; i < size; i++)
		{
			destination[i] = m_source[(m_nextAddress + i) & m_sourceMask];
		}
	}
	m_nextAddress += size;
}

void CVIF::CFifoStream::Append(const uint8_t* data, uint32_t size)
{
	// Moves the unread bytes to the front first, so that the space already consumed can be used
	// again.
	if(m_queueStart != 0)
	{
		memmove(m_queue, m_queue + m_queueStart, m_queueEnd - m_queueStart);
		m_queueEnd -= m_queueStart;
		m_queueStart = 0;
	}
	memcpy(m_queue + m_queueEnd, data, size);
	m_queueEnd += size;
}

void CVIF::CFifoStream::SkipTagLowerHalf()
{
	if(m_endAddress - m_nextAddress < 16)
	{
		throw std::runtime_error("Tried to read past the end of the VIF's block.");
	}
	// The tag's upper half follows whatever an earlier block left unread.
	uint8_t upper[8];
	for(unsigned int i = 0; i < 8; i++)
	{
		upper[i] = m_source[(m_nextAddress + 8 + i) & m_sourceMask];
	}
	// The whole tag counts as taken from the block, although only half of it is queued.
	m_nextAddress += 16;
	Append(upper, 8);
}

void CVIF::CFifoStream::Read(void* destination, uint32_t size)
{
	if(size > GetAvailableReadBytes())
	{
		throw std::runtime_error("Tried to read past the end of the VIF's block.");
	}
	auto output = static_cast<uint8_t*>(destination);
	while(size != 0)
	{
		if(m_queueStart == m_queueEnd)
		{
			m_queueStart = 0;
			m_queueEnd = 0;
			// Allowed only with an empty queue, or bytes would come out of order. A read of 40
			// bytes with 8 queued takes those 8 and then copies 32 directly. A skip has no
			// destination and goes through the queue.
			if(size >= 16 && output != nullptr)
			{
				// Whole quadwords go straight out of guest memory.
				uint32_t direct = size & ~15U;
				CopyFromSource(output, direct);
				output += direct;
				m_position += direct;
				size -= direct;
				continue;
			}
			LoadQword();
		}
		uint32_t chunk = std::min(size, m_queueEnd - m_queueStart);
		if(output != nullptr)
		{
			memcpy(output, m_queue + m_queueStart, chunk);
			output += chunk;
		}
		m_queueStart += chunk;
		m_position += chunk;
		size -= chunk;
	}
}

void CVIF::CFifoStream::Align32()
{
	// At position 6 the misalignment is 2 and 2 bytes are skipped. The skip is limited to what is
	// available, so the end of a block does not throw.
	uint32_t misalignment = m_position & 3;
	if(misalignment != 0)
	{
		Read(nullptr, std::min(4 - misalignment, GetAvailableReadBytes()));
	}
}

uint32_t CVIF::CFifoStream::GetAvailableReadBytes() const
{
	return (m_queueEnd - m_queueStart) + (m_endAddress - m_nextAddress);
}

void CVIF::CFifoStream::EndBlock()
{
	m_endAddress = m_nextAddress;
}

uint32_t CVIF::CFifoStream::GetRemainingDmaTransferSize() const
{
	return m_endAddress - m_nextAddress;
}

//---------------------------------------------------------------------------
// CVIF

CVIF::CVIF(CGIF& gif, uint8_t* ram, uint8_t* spr, const VPUINIT& vpu0, const VPUINIT& vpu1)
    : m_gif(gif)
    , m_ram(ram)
    , m_spr(spr)
{
	m_vpu0 = std::make_unique<CVPU>(*this, 0, vpu0);
	m_vpu1 = std::make_unique<CVPU1>(*this, 1, vpu1);
	m_stream0 = std::make_unique<CFifoStream>(ram, spr);
	m_stream1 = std::make_unique<CFifoStream>(ram, spr);
	Reset();
}

// Defined here because destroying the unique_ptr members needs the full types, which the header
// only declares.
CVIF::~CVIF() = default;

void CVIF::Reset()
{
	m_stream0->Reset();
	m_stream1->Reset();
	m_vpu0->Reset();
	m_vpu1->Reset();
	m_VPU_STAT = 0;
	m_enabled = true;
}

uint32_t CVIF::ReceiveVif0(uint32_t, uint32_t count, uint32_t, bool)
{
	return count;
}

uint32_t CVIF::ReceiveVif1(uint32_t address, uint32_t count, uint32_t, bool tagIncluded)
{
	if(!m_enabled)
	{
		return count;
	}
	// The decoder is stuck on a command that waits for VU1, so nothing is taken. Returning before
	// SetDmaParams keeps the queued bytes and the old block state intact.
	if(m_vpu1->IsRunning() && (m_vpu1->GetStat() & CVPU::STAT_VEW) != 0)
	{
		return 0;
	}
	CFifoStream& stream = *m_stream1;
	stream.SetDmaParams(address, count * 16);
	if(tagIncluded && count != 0)
	{
		stream.SkipTagLowerHalf();
	}
	m_vpu1->ProcessPacket(stream);
	// Blocks are consumed in whole quadwords, so the division is exact: with 10 sent and 48 bytes
	// unread, 3 are refused and 7 reported. Bytes already queued count as taken.
	uint32_t refused = stream.GetRemainingDmaTransferSize() / 16;
	// The channel sends the refused quadwords again: the reader must not
	// read them where they are now.
	stream.EndBlock();
	return count - refused;
}

void CVIF::ResumeVif1()
{
	m_vpu1->ProcessPacket(*m_stream1);
}

void CVIF::SetEnabled(bool enabled)
{
	m_enabled = enabled;
}

bool CVIF::IsEnabled() const
{
	return m_enabled;
}

uint32_t CVIF::GetVpuStat() const
{
	return m_VPU_STAT;
}

void CVIF::SetVpuStatBits(uint32_t bits)
{
	m_VPU_STAT |= bits;
}

void CVIF::ClearVpuStatBits(uint32_t bits)
{
	m_VPU_STAT &= ~bits;
}

CVPU& CVIF::GetVpu0()
{
	return *m_vpu0;
}

CVPU1& CVIF::GetVpu1()
{
	return *m_vpu1;
}

CGIF& CVIF::GetGif()
{
	return m_gif;
}

std::vector<std::string> CVIF::GetStateMemberNames()
{
	std::vector<std::string> names = {STATE_REGS_XML};
	for(const std::string& name : CVPU::GetStateMemberNames(0))
	{
		names.push_back(name);
	}
	for(const std::string& name : CVPU1::GetStateMemberNames(1))
	{
		names.push_back(name);
	}
	return names;
}

void CVIF::SaveState(Framework::CZipArchiveWriter& archive)
{
	auto registerFile = new CRegisterStateFile(STATE_REGS_XML);
	archive.AddFile(registerFile);
	registerFile->SetRegister32(STATE_REGS_VPU_STAT, m_VPU_STAT);
	m_vpu0->SaveState(archive);
	m_vpu1->SaveState(archive);
}

void CVIF::LoadState(Framework::CZipArchiveReader& archive)
{
	{
		auto stream = archive.OpenMember(STATE_REGS_XML);
		CRegisterStateFile registerFile(*stream);
		// Other bits of the saved value are dropped, since just these two have a meaning here.
		m_VPU_STAT = registerFile.GetRegister32(STATE_REGS_VPU_STAT) & (VPU_STAT_VU0_RUNNING | VPU_STAT_VU1_RUNNING);
	}
	m_vpu0->LoadState(archive);
	m_vpu1->LoadState(archive);
	m_stream0->Reset();
	m_stream1->Reset();
}
