#include "iop/modules/Module.h"
#include <cstdio>
#include "mips/MIPSCpu.h"

using namespace Iop;

std::string CModule::GetFunctionName(unsigned int) const
{
	return "unknown";
}

void CModule::PrintUnknownFunction(const char* invokeName, const CMIPSCpu& cpu, unsigned int functionId)
{
	// "%0.8X" prints the same: the 0 flag gives way to the precision.
	printf("%s(%.8X): Unknown function (%d) called.\r\n", invokeName, cpu.state.pc, functionId);
	fflush(stdout);
}
