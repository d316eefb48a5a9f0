/*
 * Answers the later library's RPC calls by passing them on to the CDbcMan given at construction,
 * which holds the sockets and all other state. Only the button offset call is handled here; for
 * the rest, the method's offset from this server's id is what CDbcMan understands, and that is why
 * the assertions below must hold.
 */
#include "iop/modules/DbcMan320.h"
#include <stdexcept>
#include "iop/SifRpcWords.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

// Both servers number the calls they share alike from their own ids.
static_assert(CDbcMan320::RPC_CREATE_SOCKET - CDbcMan320::SERVER_ID == CDbcMan::RPC_CREATE_SOCKET - CDbcMan::SERVER_ID);
static_assert(CDbcMan320::RPC_SET_STATUS_BUFFER - CDbcMan320::SERVER_ID ==
              CDbcMan::RPC_SET_STATUS_BUFFER - CDbcMan::SERVER_ID);
static_assert(CDbcMan320::RPC_RECEIVE_DATA - CDbcMan320::SERVER_ID == CDbcMan::RPC_RECEIVE_DATA - CDbcMan::SERVER_ID);
static_assert(CDbcMan320::RPC_GET_VERSION - CDbcMan320::SERVER_ID == CDbcMan::RPC_GET_VERSION - CDbcMan::SERVER_ID);

CDbcMan320::CDbcMan320(CSifMan& sifMan, CDbcMan& dbcMan)
    : m_dbcMan(dbcMan)
    , m_server([this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                      uint8_t* eeRam) { ProcessRequest(method, args, argsSize, ret, retSize, eeRam); })
{
	sifMan.RegisterModule(SERVER_ID, &m_server);
}

std::string CDbcMan320::GetId() const
{
	return "dbcman320";
}

void CDbcMan320::Invoke(CMIPSCpu&, unsigned int)
{
	throw std::runtime_error("Not implemented.");
}

void CDbcMan320::ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                                uint8_t* eeRam)
{
	// The arguments are not read: the offset is fixed at 44. It is stored in dbcman, so it applies
	// to the sockets made through either server.
	if(method == RPC_SET_BUTTON_OFFSET)
	{
		m_dbcMan.SetButtonOffset(BUTTON_OFFSET);
		SifRpcWords::SetReturn(ret, retSize, 0, 1);
		return;
	}
	// This library's flag is one byte further.
	m_dbcMan.ProcessSocketRequest(method - SERVER_ID, 3, VERSION, args, argsSize, ret, retSize, eeRam);
}
