/*
 * Serves the sound library's RPC: an allocation request moves the shared counter on and answers
 * its new value, and other methods leave the answer alone.
 */
#include "iop/modules/LibSd.h"
#include <stdexcept>
#include "iop/SifRpcWords.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

CLibSd::CLibSd(CSifMan& sifMan, uint32_t& counter)
    : m_counter(counter)
    , m_server([this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                      uint8_t* eeRam) { ProcessRequest(method, args, argsSize, ret, retSize, eeRam); })
{
	sifMan.RegisterModule(SERVER_ID, &m_server);
}

std::string CLibSd::GetId() const
{
	return "libsd";
}

void CLibSd::Invoke(CMIPSCpu&, unsigned int)
{
	throw std::runtime_error("Not implemented.");
}

void CLibSd::ProcessRequest(uint32_t method, uint32_t*, uint32_t, uint32_t* ret, uint32_t retSize, uint8_t*)
{
	if(method == RPC_ALLOCATE)
	{
		// Stepped before it is answered: from 0, the answers run 0x400, 0x800, 0xC00.
		m_counter += ALLOCATION_STEP;
		SifRpcWords::SetReturn(ret, retSize, 0, m_counter);
	}
}
