/*
 * Serves the call through which IOP code loads and starts a module from a file. Invoke takes path,
 * argument length and argument address from a0 to a2, answers 0 and hands over to LoadStartModule.
 * That method reads the path from IOP RAM, passes over ROM module paths and gives the others to
 * the kernel object. Since the answer is set before the load, a failure reaches the host's output
 * but not the guest.
 */
#include "iop/modules/Modload.h"
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "mips/MIPSCpu.h"

using namespace Iop;

CModload::CModload(CIopBios& bios, uint8_t* ram)
    : m_bios(bios)
    , m_ram(ram)
{
}

std::string CModload::GetId() const
{
	return "modload";
}

std::string CModload::GetFunctionName(unsigned int) const
{
	return "unknown";
}

void CModload::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_LOADSTARTMODULE:
	{
		uint32_t pathAddress = cpu.state.gpr[IopRam::REG_A0].w[0];
		uint32_t argsLength = cpu.state.gpr[IopRam::REG_A1].w[0];
		uint32_t argsAddress = cpu.state.gpr[IopRam::REG_A2].w[0];
		// Answered first: a load may switch the CPU to the module's thread.
		IopRam::SetReturn(cpu, 0);
		LoadStartModule(pathAddress, argsLength, argsAddress);
		break;
	}
	default:
		PrintUnknownFunction("Iop::CModload::Invoke", cpu, functionId);
		break;
	}
}

void CModload::LoadStartModule(uint32_t pathAddress, uint32_t argsLength, uint32_t argsAddress)
{
	std::string path = IopRam::ReadString(m_ram, pathAddress);
	// A ROM path ends here without a load or a message; the guest already has its 0.
	if(CIopBios::IsRomModulePath(path))
	{
		return;
	}
	try
	{
		const char* args = nullptr;
		// With a length of 0 the address isn't looked at and args stays null, so a caller without
		// arguments may pass any address.
		if(argsLength != 0)
		{
			args = reinterpret_cast<const char*>(IopRam::GetPointer(m_ram, argsAddress, argsLength));
			if(args == nullptr)
			{
				throw std::runtime_error("Module arguments lie outside IOP RAM.");
			}
		}
		m_bios.LoadAndStartModule(path.c_str(), args, argsLength);
	}
	catch(const std::exception& exception)
	{
		PrintLoadError(path.c_str(), exception.what());
	}
}

void CModload::PrintLoadError(const char* path, const char* message)
{
	printf("%s: Error occured while trying to load module '%s' : %s\r\n", "Iop::CModload::LoadStartModule", path,
	       message);
	fflush(stdout);
}
