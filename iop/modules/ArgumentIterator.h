#pragma once

#include <cstdint>

class CMIPSCpu;

namespace Iop
{
	// The arguments of a module call in order: a0-a3, then the words at
	// sp + 16, sp + 20 and so on (read through the CPU's memory map, so an
	// address outside every region reads as filler, never past a buffer).
	class CArgumentIterator
	{
	public:
		explicit CArgumentIterator(CMIPSCpu& cpu, unsigned int first = 0);

		uint32_t GetNext();

	private:
		CMIPSCpu& m_cpu;
		unsigned int m_index;
	};
}
