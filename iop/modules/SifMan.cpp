/*
 * Dispatches the guest's sifman calls by number: the two DMA services go to virtual methods, with
 * their arguments taken from a0 and a1 and the result left in v0. SifInit and SifCheckInit have
 * names here but reach the default case, which leaves the registers as they were.
 */
#include "iop/modules/SifMan.h"
#include "iop/bios/IopRam.h"
#include "mips/MIPSCpu.h"

using namespace Iop;

namespace
{
	enum
	{
		FUNCTION_SIFINIT = 5,
		FUNCTION_SIFSETDMA = 7,
		FUNCTION_SIFDMASTAT = 8,
		FUNCTION_SIFCHECKINIT = 29,
	};
}

std::string CSifMan::GetId() const
{
	return "sifman";
}

std::string CSifMan::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_SIFINIT:
		return "SifInit";
	case FUNCTION_SIFSETDMA:
		return "SifSetDma";
	case FUNCTION_SIFDMASTAT:
		return "SifDmaStat";
	case FUNCTION_SIFCHECKINIT:
		return "SifCheckInit";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CSifMan::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_SIFSETDMA:
		IopRam::SetReturn(cpu, SifSetDma(cpu.state.gpr[IopRam::REG_A0].w[0], cpu.state.gpr[IopRam::REG_A1].w[0]));
		break;
	case FUNCTION_SIFDMASTAT:
		// Only the low word: the transfers are done before the guest asks.
		cpu.state.gpr[IopRam::REG_V0].w[0] = SifDmaStat(cpu.state.gpr[IopRam::REG_A0].w[0]);
		break;
	default:
		break;
	}
}

void CSifMan::SendCallReplySized(uint32_t serverId, const void* reply, uint32_t)
{
	SendCallReply(serverId, reply);
}

// Whatever the id, -1 is the answer, because no transfer is still pending when the guest can ask.
int32_t CSifMan::SifDmaStat(uint32_t)
{
	return -1;
}
