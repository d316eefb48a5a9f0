/*
 * Decodes the VIF command stream of one vector unit, fills its memories and starts its micro
 * programs. ProcessPacket reads a 4-byte code and ExecuteCommand carries it out. A command that
 * lacks data or must wait for the unit leaves its code in m_CODE, its remaining count in m_NUM and
 * a waiting bit in m_STAT, and is entered again with the same code later. Starting a program just
 * sets the pc and the running bit in the VIF; ExecuteMicroProgram does the running, in slices, and
 * clears the bit at the end.
 */
#include "ps2/ee/VPU.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "mips/MIPSCpu.h"
#include "mips/MipsExecutor.h"
#include "ps2/Ps2Const.h"
#include "ps2/vu/VuExecutor.h"

namespace
{
	const char* const STATE_PREFIX = "vif/vpu_";
	const char* const STATE_EXTENSION = ".xml";

	const char* const STATE_REGS_STAT = "STAT";
	const char* const STATE_REGS_CODE = "CODE";
	const char* const STATE_REGS_CYCLE = "CYCLE";
	const char* const STATE_REGS_NUM = "NUM";
	const char* const STATE_REGS_MODE = "MODE";
	const char* const STATE_REGS_MASK = "MASK";
	const char* const STATE_REGS_ROW[4] = {"ROW0", "ROW1", "ROW2", "ROW3"};
	const char* const STATE_REGS_COL[4] = {"COL0", "COL1", "COL2", "COL3"};
	const char* const STATE_REGS_ITOP = "ITOP";
	const char* const STATE_REGS_ITOPS = "ITOPS";
	const char* const STATE_REGS_READTICK = "readTick";
	const char* const STATE_REGS_WRITETICK = "writeTick";

	enum : uint32_t
	{
		CODE_IMMEDIATE = 0xFFFF,
		ITOP_MASK = 0x3FF,
		// UNPACK addresses count quadwords, not bytes.
		UNPACK_ADDRESS_MASK = 0x3FF,
		UNPACK_UNSIGNED = 1 << 14,
		UNPACK_MASKED = 1 << 28,
		MPG_UNIT = 8,
	};

	// An UNPACK element as code bits 24-27 give it: 1 to 4 components of 32,
	// 16 or 8 bits, or the packed 5-5-5-1 colour.
	struct ELEMENT_FORMAT
	{
		uint32_t components;
		uint32_t componentBits;
		uint32_t bytes;
	};

	bool GetElementFormat(uint32_t format, ELEMENT_FORMAT& result)
	{
		// Bits 2-3 give the component count less one and bits 0-1 the width. Format 0xC is four
		// 32-bit components in 16 bytes, 0x5 is two of 16 bits in 4 bytes. Width code 3 exists
		// only as 0xF, the 2-byte colour; 3, 7 and 11 are refused.
		uint32_t components = ((format >> 2) & 3) + 1;
		uint32_t size = format & 3;
		if(size == 3)
		{
			if(components != 4)
			{
				return false;
			}
			result = {4, 5, 2};
			return true;
		}
		uint32_t bits = 32 >> size;
		result = {components, bits, components * bits / 8};
		return true;
	}

	uint32_t NumField(uint32_t code)
	{
		return (code >> 16) & 0xFF;
	}

	// The NUM of a command, 0 meaning 256.
	uint32_t CountOf(uint32_t num)
	{
		// This also reads back m_NUM, which has 8 bits: 256 units still to do are stored there as
		// 0.
		return (num == 0) ? 256 : num;
	}
}

CVPU::CVPU(CVIF& vif, unsigned int number, const CVIF::VPUINIT& init)
    : m_microMem(init.microMem)
    , m_vuMem(init.vuMem)
    , m_context(*init.context)
    , m_vif(vif)
    , m_number(number)
{
	if(number > 1)
	{
		throw std::runtime_error("Invalid vector unit number.");
	}
	m_microMemSize = (number == 0) ? PS2::MICROMEM0_SIZE : PS2::MICROMEM1_SIZE;
	m_vuMemSize = (number == 0) ? PS2::VUMEM0_SIZE : PS2::VUMEM1_SIZE;
	m_executor = std::make_unique<CVuExecutor>(m_context);
}

CVPU::~CVPU() = default;

void CVPU::Reset()
{
	m_executor->Clear();
	m_STAT = 0;
	m_CODE = 0;
	m_CYCLE = 0;
	m_NUM = 0;
	m_MODE = 0;
	std::fill(std::begin(m_R), std::end(m_R), 0);
	std::fill(std::begin(m_C), std::end(m_C), 0);
	m_MASK = 0;
	m_ITOP = 0;
	m_ITOPS = 0;
	m_readTick = 0;
	m_writeTick = 0;
	std::fill(std::begin(m_unpackElement), std::end(m_unpackElement), 0);
}

uint32_t CVPU::GetTOP() const
{
	throw std::runtime_error("VIF0 has no TOP register.");
}

uint32_t CVPU::GetITOP() const
{
	return m_ITOP;
}

uint32_t CVPU::GetStat() const
{
	return m_STAT;
}

uint32_t CVPU::GetRow(unsigned int index) const
{
	// The index wraps at four, so it cannot leave the array.
	return m_R[index & 3];
}

uint32_t CVPU::GetCol(unsigned int index) const
{
	return m_C[index & 3];
}

uint32_t CVPU::GetMask() const
{
	return m_MASK;
}

uint32_t CVPU::GetCycle() const
{
	return m_CYCLE;
}

uint32_t CVPU::GetMode() const
{
	return m_MODE;
}

uint32_t CVPU::GetITOPS() const
{
	return m_ITOPS;
}

CVuExecutor& CVPU::GetExecutor()
{
	return *m_executor;
}

std::vector<std::string> CVPU::GetStateMemberNames(unsigned int number)
{
	return {STATE_PREFIX + std::to_string(number) + STATE_EXTENSION};
}

void CVPU::SaveState(Framework::CZipArchiveWriter& archive)
{
	std::string name = GetStateMemberNames(m_number)[0];
	auto file = new CRegisterStateFile(name.c_str());
	archive.AddFile(file);
	file->SetRegister32(STATE_REGS_STAT, m_STAT);
	file->SetRegister32(STATE_REGS_CODE, m_CODE);
	file->SetRegister32(STATE_REGS_CYCLE, m_CYCLE);
	file->SetRegister32(STATE_REGS_NUM, m_NUM);
	file->SetRegister32(STATE_REGS_MODE, m_MODE);
	file->SetRegister32(STATE_REGS_MASK, m_MASK);
	for(unsigned int i = 0; i < 4; i++)
	{
		file->SetRegister32(STATE_REGS_ROW[i], m_R[i]);
	}
	for(unsigned int i = 0; i < 4; i++)
	{
		file->SetRegister32(STATE_REGS_COL[i], m_C[i]);
	}
	file->SetRegister32(STATE_REGS_ITOP, m_ITOP);
	file->SetRegister32(STATE_REGS_ITOPS, m_ITOPS);
	file->SetRegister32(STATE_REGS_READTICK, m_readTick);
	file->SetRegister32(STATE_REGS_WRITETICK, m_writeTick);
}

void CVPU::LoadState(Framework::CZipArchiveReader& archive)
{
	std::string name = GetStateMemberNames(m_number)[0];
	auto stream = archive.OpenMember(name.c_str());
	CRegisterStateFile file(*stream);
	m_STAT = file.GetRegister32(STATE_REGS_STAT);
	m_CODE = file.GetRegister32(STATE_REGS_CODE);
	m_CYCLE = file.GetRegister32(STATE_REGS_CYCLE);
	// The count is kept in 8 bits, so higher bits of the saved word are dropped.
	m_NUM = static_cast<uint8_t>(file.GetRegister32(STATE_REGS_NUM));
	m_MODE = file.GetRegister32(STATE_REGS_MODE);
	m_MASK = file.GetRegister32(STATE_REGS_MASK);
	for(unsigned int i = 0; i < 4; i++)
	{
		m_R[i] = file.GetRegister32(STATE_REGS_ROW[i]);
		m_C[i] = file.GetRegister32(STATE_REGS_COL[i]);
	}
	m_ITOP = file.GetRegister32(STATE_REGS_ITOP) & ITOP_MASK;
	m_ITOPS = file.GetRegister32(STATE_REGS_ITOPS) & ITOP_MASK;
	m_readTick = file.GetRegister32(STATE_REGS_READTICK);
	m_writeTick = file.GetRegister32(STATE_REGS_WRITETICK);
	// Not saved: a command cut by the save goes on from zeros.
	std::fill(std::begin(m_unpackElement), std::end(m_unpackElement), 0);
	// Blocks compiled before the load may not match the program of the loaded machine.
	m_executor->Clear();
}

uint32_t CVPU::GetRunningBit() const
{
	return (m_number == 0) ? CVIF::VPU_STAT_VU0_RUNNING : CVIF::VPU_STAT_VU1_RUNNING;
}

bool CVPU::IsRunning() const
{
	return (m_vif.GetVpuStat() & GetRunningBit()) != 0;
}

void CVPU::ExecuteMicroProgram(bool singleStep)
{
	// A program can need several calls: the running bit stays set until the context reports an
	// exception, and the next call goes on from the current pc.
	m_executor->Execute(singleStep ? 1 : static_cast<int>(MICRO_QUOTA));
	if(m_context.state.hasException != 0)
	{
		// The E bit ended the program.
		m_vif.ClearVpuStatBits(GetRunningBit());
	}
}

bool CVPU::IsCommandStarting() const
{
	// Tells a fresh command from one resumed in the middle of its data. A command that waited for
	// the unit before taking data still counts as starting when it runs again.
	return (m_STAT & STAT_VPS) == 0;
}

void CVPU::SetCommandWaiting(bool waiting)
{
	m_STAT &= ~STAT_VPS;
	if(waiting)
	{
		m_STAT |= STAT_VPS_WAITING;
	}
}

void CVPU::ProcessPacket(CVIF::CFifoStream& stream)
{
	while(true)
	{
		// Remembered to detect, at the end of the pass, whether the command consumed anything.
		uint32_t available = stream.GetAvailableReadBytes();
		if((m_STAT & STAT_VPS) != 0)
		{
			if(available == 0)
			{
				return;
			}
			ExecuteCommand(stream, m_CODE);
		}
		else if((m_STAT & STAT_VEW) != 0)
		{
			if(IsRunning())
			{
				return;
			}
			// Cleared before the command runs again, so that it can set the bit itself if it has
			// to wait once more.
			m_STAT &= ~STAT_VEW;
			ExecuteCommand(stream, m_CODE);
		}
		else
		{
			// A code cut by the end of a block stays in the stream until its other bytes arrive.
			if(available < 4)
			{
				return;
			}
			stream.Read(&m_CODE, 4);
			// The count is loaded with a new code alone; a resumed command finds in m_NUM what it
			// still has to do.
			m_NUM = static_cast<uint8_t>(NumField(m_CODE));
			ExecuteCommand(stream, m_CODE);
		}
		bool waiting = (m_STAT & (STAT_VPS | STAT_VEW)) != 0;
		// Without this test a command short of data would loop forever. STROW with 6 bytes behind
		// its code takes one word in the first pass; the second pass finds 2 bytes, takes nothing
		// and returns.
		if(waiting && stream.GetAvailableReadBytes() == available)
		{
			// The command goes on with the next block, or once the unit
			// has stopped.
			return;
		}
	}
}

void CVPU::ExecuteCommand(CVIF::CFifoStream& stream, uint32_t code)
{
	uint32_t command = (code >> 24) & 0x7F;
	uint32_t immediate = code & CODE_IMMEDIATE;
	// UNPACK covers the whole range from CMD_UNPACK up, because its low four bits hold the element
	// format.
	if(command >= CMD_UNPACK)
	{
		Cmd_UNPACK(stream, code, immediate & UNPACK_ADDRESS_MASK);
		return;
	}
	switch(command)
	{
	case CMD_STCYCL:
		m_CYCLE = immediate;
		break;
	case CMD_ITOP:
		// Goes to ITOPS, not ITOP: a running program must keep its value, and BeginMicroProgram
		// copies the new one for the next program.
		m_ITOPS = immediate & ITOP_MASK;
		break;
	case CMD_STMOD:
		m_MODE = immediate & 3;
		break;
	case CMD_FLUSHE:
		// Waits for the unit like FLUSH: what comes next may need the
		// program to have ended.
		if(IsRunning())
		{
			m_STAT |= STAT_VEW;
		}
		else
		{
			m_STAT &= ~STAT_VEW;
		}
		break;
	// The immediate counts 8-byte instruction pairs, so 0x10 starts the program at byte 0x80.
	case CMD_MSCAL:
	case CMD_MSCALF:
		// MSCALF's extra wait for the GIF has nothing to wait for here.
		StartMicroProgram(immediate * 8);
		break;
	case CMD_MSCNT:
		// Continues at the pc where the previous program stopped.
		StartMicroProgram(m_context.state.pc);
		break;
	case CMD_STMASK:
		Cmd_STMASK(stream, code);
		break;
	case CMD_STROW:
		Cmd_STROW(stream, code);
		break;
	case CMD_STCOL:
		Cmd_STCOL(stream, code);
		break;
	case CMD_MPG:
		Cmd_MPG(stream, code);
		break;
	default:
		// NOP, MARK, MSKPATH3 and the commands of the other VIF.
		break;
	}
}

void CVPU::StartMicroProgram(uint32_t address)
{
	if(IsRunning())
	{
		// Nothing has been changed yet, so ProcessPacket can simply execute the same code again
		// once the unit has stopped.
		m_STAT |= STAT_VEW;
		return;
	}
	BeginMicroProgram(address);
}

void CVPU::BeginMicroProgram(uint32_t address)
{
	m_ITOP = m_ITOPS;
	// Inside micro memory, as the unit's own jumps are.
	m_context.state.pc = address & (m_microMemSize - 1);
	// ExecuteMicroProgram takes this flag for the end of the program; left over from the previous
	// one, it would end the new program after its first slice.
	m_context.state.hasException = 0;
	m_vif.SetVpuStatBits(GetRunningBit());
}

void CVPU::Cmd_STRegisters(CVIF::CFifoStream& stream, uint32_t* registers)
{
	// Always four words, whatever the code's NUM says.
	if(IsCommandStarting() || m_NUM == 0 || m_NUM > 4)
	{
		m_NUM = 4;
	}
	while(m_NUM != 0 && stream.GetAvailableReadBytes() >= 4)
	{
		// m_NUM counts down from 4, so 4 - m_NUM is the next register: with 2 words left, the read
		// goes to register 2. The range check above keeps this index inside the array even for a
		// count restored from a state.
		stream.Read(&registers[4 - m_NUM], 4);
		m_NUM--;
	}
	SetCommandWaiting(m_NUM != 0);
}

void CVPU::Cmd_STROW(CVIF::CFifoStream& stream, uint32_t)
{
	Cmd_STRegisters(stream, m_R);
}

void CVPU::Cmd_STCOL(CVIF::CFifoStream& stream, uint32_t)
{
	Cmd_STRegisters(stream, m_C);
}

void CVPU::Cmd_STMASK(CVIF::CFifoStream& stream, uint32_t)
{
	// The mask is a single word and is taken whole or not at all, so a resumed STMASK needs no
	// progress beyond the waiting bit.
	if(stream.GetAvailableReadBytes() >= 4)
	{
		stream.Read(&m_MASK, 4);
		m_NUM = 0;
		SetCommandWaiting(false);
	}
	else
	{
		m_NUM = 1;
		SetCommandWaiting(true);
	}
}

void CVPU::Cmd_MPG(CVIF::CFifoStream& stream, uint32_t code)
{
	if(IsRunning())
	{
		// The program must not change under the running unit.
		m_STAT |= STAT_VEW;
		return;
	}
	m_STAT &= ~STAT_VEW;
	// On a resumed MPG, remaining is smaller than the total in the code, and the difference is
	// what earlier blocks delivered.
	uint32_t remaining = CountOf(m_NUM);
	uint32_t total = CountOf(NumField(code));
	// Whole 8-byte instruction pairs only: half a pair waits for the rest.
	uint32_t units = std::min(remaining, stream.GetAvailableReadBytes() / MPG_UNIT);
	if(units == 0)
	{
		SetCommandWaiting(true);
		return;
	}
	uint32_t size = units * MPG_UNIT;
	// The pairs are buffered so that they can be compared with micro memory before any of it is
	// overwritten.
	m_transferBuffer.resize(size);
	stream.Read(m_transferBuffer.data(), size);

	// Pairs wrap inside micro memory. Rewriting the same program keeps the
	// compiled blocks.
	uint32_t first = (code & CODE_IMMEDIATE) + total - remaining;
	uint32_t mask = m_microMemSize - 1;
	bool changed = false;
	for(uint32_t unit = 0; unit < units && !changed; unit++)
	{
		uint32_t address = ((first + unit) * MPG_UNIT) & mask;
		changed = memcmp(m_microMem + address, m_transferBuffer.data() + unit * MPG_UNIT, MPG_UNIT) != 0;
	}
	if(changed)
	{
		// One differing pair is enough to drop the compiled blocks, which could otherwise go on
		// running the old code.
		m_executor->Clear();
		for(uint32_t unit = 0; unit < units; unit++)
		{
			uint32_t address = ((first + unit) * MPG_UNIT) & mask;
			memcpy(m_microMem + address, m_transferBuffer.data() + unit * MPG_UNIT, MPG_UNIT);
		}
	}
	remaining -= units;
	m_NUM = static_cast<uint8_t>(remaining);
	SetCommandWaiting(remaining != 0);
}

void CVPU::Cmd_UNPACK(CVIF::CFifoStream& stream, uint32_t code, uint32_t address)
{
	ELEMENT_FORMAT format = {};
	if(!GetElementFormat((code >> 24) & 0xF, format))
	{
		throw std::runtime_error("Invalid unpack format.");
	}
	if(IsCommandStarting())
	{
		// A resumed command keeps its place in the cycle and its last element; a new one starts
		// from zeros.
		m_readTick = 0;
		m_writeTick = 0;
		std::fill(std::begin(m_unpackElement), std::end(m_unpackElement), 0);
	}
	// CL is the length of a group in quadwords and WL the number written in it. With CL 4 and WL
	// 1, a quadword is written and three are skipped, so the data land at offsets 0, 4, 8 and so
	// on.
	uint32_t cl = m_CYCLE & 0xFF;
	uint32_t wl = (m_CYCLE >> 8) & 0xFF;
	uint32_t total = CountOf(NumField(code));
	uint32_t remaining = CountOf(m_NUM);
	uint32_t written = total - remaining;

	// The cycle the command has reached, from the writes done and the place
	// in the current CL/WL group, so that a command resumed in a later
	// block (or after a state load) goes on where it stopped.
	uint32_t cycle = written;
	if(cl >= wl && wl != 0)
	{
		// With CL 4 and WL 2, writes go to cycles 0, 1, 4, 5, 8, 9. After 5 writes m_readTick is
		// 1, so the group is (5 - 1) / 2 = 2 and the next cycle is 2 * 4 + 1 = 9. When CL is below
		// WL, or WL is 0, writes are consecutive and the cycle equals their number.
		uint32_t groupWrites = std::min(m_readTick, wl);
		uint32_t group = (written >= groupWrites) ? (written - groupWrites) / wl : 0;
		cycle = group * cl + m_readTick;
	}

	uint32_t quadwordMask = m_vuMemSize / 16 - 1;
	while(remaining != 0)
	{
		bool read = false;
		bool write = false;
		if(cl >= wl)
		{
			// The first WL cycles of a group store an element; the others just move the address
			// on. A WL of 0 stores in every cycle.
			read = write = (m_readTick < wl) || (wl == 0);
		}
		else
		{
			// Past CL in the group, the last element read is written again.
			write = true;
			read = m_writeTick < cl;
		}
		if(read)
		{
			// An element is never split: the loop stops before the ticks move, and its bytes stay
			// in the stream until the next block completes it.
			if(stream.GetAvailableReadBytes() < format.bytes)
			{
				break;
			}
			ReadElement(stream, code);
		}
		if(write)
		{
			// The mask wraps the quadword address inside vector memory, so the 16 bytes written
			// from there always fit.
			WriteElement(((address + cycle) & quadwordMask) * 16, code);
			remaining--;
		}
		cycle++;
		// Advanced after the write, because WriteElement picks its mask row from the tick of the
		// current cycle. Both ticks stop at their limits until the longer of the two ends the
		// group.
		m_writeTick = std::min(m_writeTick + 1, wl);
		m_readTick = std::min(m_readTick + 1, cl);
		bool groupDone = (cl >= wl) ? (m_readTick >= cl) : (m_writeTick >= wl);
		if(groupDone)
		{
			m_readTick = 0;
			m_writeTick = 0;
		}
	}
	m_NUM = static_cast<uint8_t>(remaining);
	if(remaining == 0)
	{
		// The data are padded to a whole word before the next code. Three elements of three bytes
		// take 9 bytes, so 3 more are skipped. Doing this earlier would lose data of a command
		// that is still incomplete.
		stream.Align32();
	}
	SetCommandWaiting(remaining != 0);
}

// Leaves the expanded element in m_unpackElement, where it stays for cycles that write without
// reading. The caller has already checked the format and that enough bytes are available.
void CVPU::ReadElement(CVIF::CFifoStream& stream, uint32_t code)
{
	ELEMENT_FORMAT format = {};
	GetElementFormat((code >> 24) & 0xF, format);
	uint8_t bytes[16];
	stream.Read(bytes, format.bytes);
	bool zeroExtend = (code & UNPACK_UNSIGNED) != 0;
	uint32_t values[4] = {};
	for(uint32_t i = 0; i < format.components; i++)
	{
		switch(format.componentBits)
		{
		case 32:
			memcpy(&values[i], bytes + 4 * i, 4);
			break;
		case 16:
		{
			uint16_t half;
			memcpy(&half, bytes + 2 * i, 2);
			// Without the unsigned flag the sign is extended: 0xFFFE becomes 0xFFFFFFFE, with the
			// flag it stays 0x0000FFFE.
			values[i] = zeroExtend ? half : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(half)));
			break;
		}
		case 8:
			values[i] =
			    zeroExtend ? bytes[i] : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
			break;
		default:
			break;
		}
	}
	if(format.componentBits == 5)
	{
		// The 5-bit channels move to the top of a byte and the single bit becomes 0x80: 0x801F
		// gives 0xF8, 0, 0, 0x80.
		uint32_t half = bytes[0] | (bytes[1] << 8);
		m_unpackElement[0] = (half & 0x1F) << 3;
		m_unpackElement[1] = ((half >> 5) & 0x1F) << 3;
		m_unpackElement[2] = ((half >> 10) & 0x1F) << 3;
		m_unpackElement[3] = (half & 0x8000) >> 8;
	}
	else if(format.components == 1)
	{
		// A single component is copied to all four fields.
		std::fill(std::begin(m_unpackElement), std::end(m_unpackElement), values[0]);
	}
	else
	{
		// The components a V2 or V3 element doesn't fill keep theirs.
		std::copy(values, values + format.components, m_unpackElement);
	}
}

void CVPU::WriteElement(uint32_t destination, uint32_t code)
{
	// The mask has four rows, one per write cycle of a group; the fourth serves the later cycles
	// as well.
	uint32_t row = std::min(m_writeTick, 3U);
	bool masked = (code & UNPACK_MASKED) != 0;
	auto output = m_vuMem + destination;
	if(!masked && m_MODE != 1)
	{
		// The common case: the element as it is.
		memcpy(output, m_unpackElement, 16);
		return;
	}
	for(uint32_t component = 0; component < 4; component++)
	{
		// The mask register holds sixteen 2-bit fields, four per row. Row 1, component 2 is found
		// at bit 2 * (4 + 2) = 12. Without masking, the field counts as 0 and the data are
		// written.
		uint32_t mask = masked ? (m_MASK >> (2 * (4 * row + component))) & 3 : 0;
		uint32_t value = 0;
		switch(mask)
		{
		case 0:
			if(m_MODE == 1)
			{
				// Mode 1 adds the row register to data components only; those the mask replaces
				// with a row or column value are written as they are.
				m_unpackElement[component] += m_R[component];
			}
			value = m_unpackElement[component];
			break;
		case 1:
			value = m_R[component];
			break;
		case 2:
			// The column register is chosen by the write cycle, not by the component as the row
			// register is.
			value = m_C[row];
			break;
		default:
			// Field value 3 protects the component: vector memory keeps what it had there.
			continue;
		}
		memcpy(output + 4 * component, &value, 4);
	}
}
