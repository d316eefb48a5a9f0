/*
 * Lets IOP code register its export tables and lets EE programs load modules over RPC. InvokeRpc
 * picks a loader by method and writes its result to the answer's first word; the loaders check the
 * request's size, then leave the work to the BIOS object. Exceptions from loading stop here and
 * become a printed line and a failure code.
 */
#include "iop/modules/Loadcore.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Modload.h"
#include "iop/modules/SifMan.h"
#include "mips/MIPSCpu.h"

using namespace Iop;

namespace
{
	const int32_t LOAD_FAILED = -1;
}

CLoadcore::CLoadcore(CIopBios& bios, uint8_t* ram, CSifMan& sifMan)
    : m_bios(bios)
    , m_ram(ram)
    , m_sifMan(sifMan)
    , m_sifServer([this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                         uint8_t* eeRam) { InvokeRpc(method, args, argsSize, ret, retSize, eeRam); })
{
	m_sifMan.RegisterModule(SIF_SERVER_ID, &m_sifServer);
}

CLoadcore::~CLoadcore()
{
	// The manager was given a pointer to a member of this object, so it has to let go before that
	// member is destroyed.
	m_sifMan.UnregisterModule(SIF_SERVER_ID);
}

std::string CLoadcore::GetId() const
{
	return "loadcore";
}

std::string CLoadcore::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_FLUSHDCACHE:
		return "FlushDcache";
	case FUNCTION_REGISTERLIBRARYENTRIES:
		return "RegisterLibraryEntries";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CLoadcore::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_REGISTERLIBRARYENTRIES:
		m_bios.RegisterDynamicModule(cpu.state.gpr[IopRam::REG_A0].w[0]);
		IopRam::SetReturn(cpu, 0);
		break;
	case FUNCTION_FLUSHDCACHE:
	default:
		break;
	}
}

void CLoadcore::InvokeRpc(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize, uint8_t*)
{
	int32_t result = 0;
	switch(method)
	{
	case METHOD_LOADSTARTMODULE:
		result = LoadStartModule(args, argsSize);
		break;
	case METHOD_LOADSTARTMODULEFROMMEMORY:
		result = LoadStartModuleFromMemory(args, argsSize);
		break;
	case METHOD_INITIALIZE:
		result = static_cast<int32_t>(INITIALIZE_ANSWER);
		break;
	default:
		return;
	}
	if(ret != nullptr && retSize >= 4)
	{
		ret[0] = static_cast<uint32_t>(result);
	}
}

int32_t CLoadcore::LoadStartModule(const uint32_t* args, uint32_t argsSize)
{
	// At least one byte of the path must be there.
	if(args == nullptr || argsSize <= PATH_OFFSET)
	{
		return LOAD_FAILED;
	}
	const char* request = reinterpret_cast<const char*>(args);
	// The path may fill its field with no terminator, so the search for one is bounded by the
	// field and by the request: 20 bytes of request leave 12 for the path.
	size_t pathRoom = std::min<size_t>(MAX_PATH_LENGTH, argsSize - PATH_OFFSET);
	std::string path(request + PATH_OFFSET, strnlen(request + PATH_OFFSET, pathRoom));
	// The host modules stand in for the console's ROM modules: programs
	// ask for those before using them, and they are there already.
	if(CIopBios::IsRomModulePath(path))
	{
		return 0;
	}
	uint32_t argsLength = 0;
	if(argsSize > ARGS_OFFSET)
	{
		// The length in word 0 is the sender's claim, so it is capped by the bytes present and by
		// the field's size. A claim of 500 in a 300-byte request gives 40.
		argsLength = std::min<uint32_t>({args[0], argsSize - ARGS_OFFSET, MAX_ARGS_LENGTH});
	}
	try
	{
		m_bios.LoadAndStartModule(path.c_str(), request + ARGS_OFFSET, argsLength);
	}
	catch(const std::exception& exception)
	{
		// The EE hears of the failure; the IOP runs on.
		CModload::PrintLoadError(path.c_str(), exception.what());
		return LOAD_FAILED;
	}
	return 0;
}

int32_t CLoadcore::LoadStartModuleFromMemory(const uint32_t* args, uint32_t argsSize)
{
	if(args == nullptr || argsSize < 4)
	{
		return LOAD_FAILED;
	}
	try
	{
		m_bios.LoadAndStartModuleFromMemory(args[0]);
	}
	catch(const std::exception& exception)
	{
		// A module loaded from memory has no path to print.
		CModload::PrintLoadError("", exception.what());
		return LOAD_FAILED;
	}
	return 0;
}
