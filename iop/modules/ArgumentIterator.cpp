/*
 * Hands out a guest call's arguments one by one, moving from registers to the stack after the
 * fourth.
 */
#include "iop/modules/ArgumentIterator.h"
#include "iop/bios/IopRam.h"
#include "mips/MemoryMap.h"

using namespace Iop;

CArgumentIterator::CArgumentIterator(CMIPSCpu& cpu, unsigned int first)
    : m_cpu(cpu)
    , m_index(first)
{
}

uint32_t CArgumentIterator::GetNext()
{
	unsigned int index = m_index++;
	if(index < 4)
	{
		return m_cpu.state.gpr[IopRam::REG_A0 + index].w[0];
	}
	// The index still counts the register arguments, so the fifth argument, index 4, lies at sp +
	// 16.
	uint32_t address = m_cpu.state.gpr[IopRam::REG_SP].w[0] + 4 * index;
	return m_cpu.memoryMap->GetWord(address);
}
