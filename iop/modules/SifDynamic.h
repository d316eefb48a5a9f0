#pragma once

#include <cstdint>
#include "iop/SifModule.h"

namespace Iop
{
	class CSifCmd;

	// An RPC server that guest IOP code registered through sifcmd: its calls
	// run the guest's server function on its serving thread.
	class CSifDynamic : public CSifModule
	{
	public:
		CSifDynamic(CSifCmd& sifCmd, uint32_t serverDataAddress);

		bool Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		            uint8_t* eeRam) override;

		uint32_t GetServerDataAddress() const;

	private:
		CSifCmd& m_sifCmd;
		uint32_t m_serverDataAddress;
	};
}
