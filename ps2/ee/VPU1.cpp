/*
 * Extends the base VIF decoder with two alternating data buffers and a direct route to the GIF.
 * ExecuteCommand handles the codes this class adds and passes the others to CVPU. BASE and OFFSET
 * place the buffers, an UNPACK can address its data relative to TOPS, and a program start moves
 * TOPS to TOP, then uses STAT_DBF to pick the next TOPS.
 */
#include "ps2/ee/VPU1.h"
#include <algorithm>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "ps2/ee/GIF.h"

namespace
{
	const char* const STATE_PREFIX = "vif/vpu1_";
	const char* const STATE_EXTENSION = ".xml";

	const char* const STATE_REGS_BASE = "BASE";
	const char* const STATE_REGS_TOP = "TOP";
	const char* const STATE_REGS_TOPS = "TOPS";
	const char* const STATE_REGS_OFST = "OFST";

	enum : uint32_t
	{
		CODE_IMMEDIATE = 0xFFFF,
		UNPACK_ADD_TOPS = 1 << 15,
	};
}

CVPU1::CVPU1(CVIF& vif, unsigned int number, const CVIF::VPUINIT& init)
    : CVPU(vif, number, init)
{
}

void CVPU1::Reset()
{
	CVPU::Reset();
	m_BASE = 0;
	m_OFST = 0;
	m_TOP = 0;
	m_TOPS = 0;
}

uint32_t CVPU1::GetTOP() const
{
	return m_TOP;
}

uint32_t CVPU1::GetBASE() const
{
	return m_BASE;
}

uint32_t CVPU1::GetOFST() const
{
	return m_OFST;
}

uint32_t CVPU1::GetTOPS() const
{
	return m_TOPS;
}

// The base's name stays first, because SaveState and LoadState pick this class's own file as entry
// 1.
std::vector<std::string> CVPU1::GetStateMemberNames(unsigned int number)
{
	std::vector<std::string> names = CVPU::GetStateMemberNames(number);
	names.push_back(STATE_PREFIX + std::to_string(number) + STATE_EXTENSION);
	return names;
}

void CVPU1::SaveState(Framework::CZipArchiveWriter& archive)
{
	CVPU::SaveState(archive);
	std::string name = GetStateMemberNames(m_number)[1];
	auto file = new CRegisterStateFile(name.c_str());
	archive.AddFile(file);
	file->SetRegister32(STATE_REGS_BASE, m_BASE);
	file->SetRegister32(STATE_REGS_TOP, m_TOP);
	file->SetRegister32(STATE_REGS_TOPS, m_TOPS);
	file->SetRegister32(STATE_REGS_OFST, m_OFST);
}

void CVPU1::LoadState(Framework::CZipArchiveReader& archive)
{
	CVPU::LoadState(archive);
	std::string name = GetStateMemberNames(m_number)[1];
	auto stream = archive.OpenMember(name.c_str());
	CRegisterStateFile file(*stream);
	m_BASE = file.GetRegister32(STATE_REGS_BASE) & CODE_IMMEDIATE;
	m_TOP = file.GetRegister32(STATE_REGS_TOP) & CODE_IMMEDIATE;
	m_TOPS = file.GetRegister32(STATE_REGS_TOPS) & CODE_IMMEDIATE;
	m_OFST = file.GetRegister32(STATE_REGS_OFST) & CODE_IMMEDIATE;
}

void CVPU1::StartMicroProgram(uint32_t address)
{
	// Returning before the swap leaves TOP, TOPS and the flag untouched for a later attempt.
	if(IsRunning())
	{
		m_STAT |= STAT_VEW;
		return;
	}
	// Double buffering: the program works on the buffer just filled while
	// the next UNPACKs fill the other one.
	m_TOP = m_TOPS;
	// The flag is tested before it flips. With BASE 0x100, OFST 0x80 and the flag clear, TOPS goes
	// from 0x100 to 0x180, and the next start brings it back to 0x100.
	m_TOPS = (m_STAT & STAT_DBF) ? m_BASE : (m_BASE + m_OFST);
	m_STAT ^= STAT_DBF;
	BeginMicroProgram(address);
}

void CVPU1::ExecuteCommand(CVIF::CFifoStream& stream, uint32_t code)
{
	uint32_t command = (code >> 24) & 0x7F;
	uint32_t immediate = code & CODE_IMMEDIATE;
	switch(command)
	{
	case CMD_OFFSET:
		m_STAT &= ~STAT_DBF;
		m_OFST = immediate;
		m_TOPS = m_BASE;
		break;
	case CMD_BASE:
		// TOPS keeps its old value until the next OFFSET or program start.
		m_BASE = immediate;
		break;
	case CMD_FLUSH:
	case CMD_FLUSHA:
		// Nothing blocks here: the wait is only a status bit, cleared when the command is executed
		// again after the program has stopped.
		if(IsRunning())
		{
			m_STAT |= STAT_VEW;
		}
		else
		{
			m_STAT &= ~STAT_VEW;
		}
		break;
	case CMD_DIRECT:
	case CMD_DIRECTHL:
		Cmd_DIRECT(stream, code);
		break;
	default:
		CVPU::ExecuteCommand(stream, code);
		break;
	}
}

void CVPU1::Cmd_UNPACK(CVIF::CFifoStream& stream, uint32_t code, uint32_t address)
{
	// With TOPS 0x180, address 0x10 becomes 0x190.
	if(code & UNPACK_ADD_TOPS)
	{
		address += m_TOPS;
	}
	CVPU::Cmd_UNPACK(stream, code, address);
}

void CVPU1::Cmd_DIRECT(CVIF::CFifoStream& stream, uint32_t code)
{
	// IMMEDIATE counts the quadwords still to pass, 0 meaning 65,536.
	uint32_t immediate = code & CODE_IMMEDIATE;
	uint32_t remaining = (immediate == 0) ? 0x10000 : immediate;
	// Whole quadwords only: a part waits for the rest of it.
	uint32_t quadwords = std::min(remaining, stream.GetAvailableReadBytes() / 16);
	if(quadwords == 0)
	{
		SetCommandWaiting(true);
		return;
	}
	uint32_t size = quadwords * 16;
	m_directBuffer.resize(size);
	stream.Read(m_directBuffer.data(), size);
	CGIF& gif = m_vif.GetGif();
	uint32_t position = 0;
	while(position < size)
	{
		uint32_t consumed = gif.ProcessPacket(m_directBuffer.data(), size, position, size);
		if(consumed == 0)
		{
			break;
		}
		position += consumed;
	}
	remaining -= quadwords;
	// The count left goes back into the command word: 10 quadwords with 4 available leave 6. At
	// least one has passed by now, so even a count of 65,536 leaves a rest that fits 16 bits.
	m_CODE = (m_CODE & ~CODE_IMMEDIATE) | (remaining & CODE_IMMEDIATE);
	SetCommandWaiting(remaining != 0);
}
