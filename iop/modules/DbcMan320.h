/*
 * Declares a second RPC server that has its own ids, version and button offset but keeps no
 * sockets itself.
 */
#pragma once

#include <cstdint>
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

namespace Iop
{
	class CDbcMan;
	class CSifMan;

	// "dbcman320": the later pad library's server, on dbcman's sockets. Its
	// module functions are not implemented.
	class CDbcMan320 : public CModule
	{
	public:
		enum : uint32_t
		{
			SERVER_ID = 0x80001300,

			RPC_CREATE_SOCKET = 0x80001301,
			// The one call here without a counterpart in CDbcMan, so it is left out of the shared
			// numbering.
			RPC_SET_BUTTON_OFFSET = 0x80001303,
			RPC_SET_STATUS_BUFFER = 0x80001304,
			RPC_RECEIVE_DATA = 0x8000131A,
			RPC_GET_VERSION = 0x80001363,

			VERSION = 0x320,
			BUTTON_OFFSET = 44,
		};

		CDbcMan320(CSifMan& sifMan, CDbcMan& dbcMan);

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		void ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		                    uint8_t* eeRam);

	private:
		// Not owned: it must outlive this server, which uses it in each request.
		CDbcMan& m_dbcMan;
		CSifModuleAdapter m_server;
	};
}
