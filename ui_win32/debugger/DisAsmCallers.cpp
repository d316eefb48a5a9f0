#include "ui_win32/debugger/DisAsmCallers.h"
#include "mips/MemoryMap.h"

std::vector<uint32_t> FindDisAsmCallers(CMemoryMap& memoryMap, uint32_t target)
{
	std::vector<uint32_t> callers;
	for(uint32_t address = 0; address < DISASM_CALLERS_SCAN_END; address += 4)
	{
		const uint32_t word = memoryMap.GetInstruction(address);
		const uint32_t opcode = word >> 26;
		// J and JAL: the field is the target's word index within its 256 MB
		// region.
		if((opcode == 2 || opcode == 3) && ((word & 0x03FFFFFF) * 4) == target)
		{
			callers.push_back(address);
		}
	}
	return callers;
}
