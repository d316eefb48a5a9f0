#include "iop/modules/Dynamic.h"
#include "iop/bios/IopRam.h"
#include "mips/MIPSCpu.h"

using namespace Iop;

namespace
{
	// Library names take 8 bytes in the table; a name that runs on stops
	// here rather than at the end of RAM.
	const size_t MAX_NAME_LENGTH = 8;
}

CDynamic::CDynamic(uint8_t* ram, uint32_t exportTableAddress)
    : m_ram(ram)
    , m_exportTableAddress(exportTableAddress)
{
	m_name = IopRam::ReadString(m_ram, m_exportTableAddress + LIBRARY_NAME_OFFSET);
	if(m_name.size() > MAX_NAME_LENGTH)
	{
		m_name.resize(MAX_NAME_LENGTH);
	}
}

std::string CDynamic::GetId() const
{
	return m_name;
}

std::string CDynamic::GetFunctionName(unsigned int) const
{
	return "unknown";
}

uint32_t CDynamic::GetExportTableAddress() const
{
	return m_exportTableAddress;
}

void CDynamic::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	uint32_t exportAddress = 0;
	uint32_t entry = m_exportTableAddress + FIRST_EXPORT_OFFSET + 4 * functionId;
	// An export beyond RAM, or the table's closing zero, has no code to run.
	if(functionId > IopRam::SIZE / 4 || !IopRam::ReadWord(m_ram, entry, exportAddress) || exportAddress == 0)
	{
		return;
	}
	// The stub's jump is taken already: the PC is the caller's return.
	IopRam::SetRegister(cpu, IopRam::REG_RA, cpu.state.pc);
	cpu.state.pc = exportAddress;
	cpu.state.delayedJumpAddr = 1;
}
