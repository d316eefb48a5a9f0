#include "iop/modules/DbcMan320.h"
#include <stdexcept>
#include "iop/SifRpcWords.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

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
	switch(method)
	{
	case RPC_CREATE_SOCKET:
		SifRpcWords::SetReturn(ret, retSize, 9,
		                       m_dbcMan.CreateSocket(SifRpcWords::GetArgument(args, argsSize, 2),
		                                             SifRpcWords::GetArgument(args, argsSize, 3),
		                                             SifRpcWords::GetArgument(args, argsSize, 10),
		                                             SifRpcWords::GetArgument(args, argsSize, 11), eeRam));
		break;
	case RPC_SET_STATUS_BUFFER:
		m_dbcMan.SetStatusBuffer(SifRpcWords::GetArgument(args, argsSize, 1), eeRam);
		SifRpcWords::SetReturn(ret, retSize, 0, 0);
		break;
	case RPC_RECEIVE_DATA:
		// This library's flag is one byte further.
		m_dbcMan.ReceiveData(SifRpcWords::GetArgument(args, argsSize, 0), 3, eeRam);
		SifRpcWords::SetReturn(ret, retSize, 0, 0);
		SifRpcWords::SetReturn(ret, retSize, 2, 1);
		SifRpcWords::SetReturn(ret, retSize, 3, 1);
		break;
	case RPC_SET_BUTTON_OFFSET:
		m_dbcMan.SetButtonOffset(BUTTON_OFFSET);
		SifRpcWords::SetReturn(ret, retSize, 0, 1);
		break;
	case RPC_GET_VERSION:
		SifRpcWords::SetReturn(ret, retSize, 0, VERSION);
		break;
	default:
		break;
	}
}
