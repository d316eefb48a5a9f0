/*
 * Hands calls for a guest-registered RPC server on to sifcmd, adding the server's stored data
 * address; the reply buffer and EE RAM go unused here.
 */
#include "iop/modules/SifDynamic.h"
#include "iop/modules/SifCmd.h"

using namespace Iop;

CSifDynamic::CSifDynamic(CSifCmd& sifCmd, uint32_t serverDataAddress)
    : m_sifCmd(sifCmd)
    , m_serverDataAddress(serverDataAddress)
{
}

bool CSifDynamic::Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t*, uint32_t, uint8_t*)
{
	return m_sifCmd.ProcessInvocation(m_serverDataAddress, method, args, argsSize);
}

uint32_t CSifDynamic::GetServerDataAddress() const
{
	return m_serverDataAddress;
}
