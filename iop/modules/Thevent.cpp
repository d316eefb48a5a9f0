/*
 * Answers 3 to function 4 and leaves the registers untouched for other numbers.
 */
#include "iop/modules/Thevent.h"
#include "iop/bios/IopRam.h"

using namespace Iop;

std::string CThevent::GetId() const
{
	return "thevent";
}

void CThevent::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	if(functionId == 4)
	{
		IopRam::SetReturn(cpu, 3);
	}
}
