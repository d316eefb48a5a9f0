#pragma once

#include <cstdint>
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

namespace Iop
{
	class CSifMan;

	// "libsd": the sound library's server, of which only one answer is
	// needed. Its module functions are not implemented.
	class CLibSd : public CModule
	{
	public:
		enum : uint32_t
		{
			SERVER_ID = 0x80000701,
			RPC_ALLOCATE = 0x8100,
			ALLOCATION_STEP = 0x400,
		};

		// The counter outlives the module: it belongs to the kernel, which
		// keeps it from one machine reset to the next.
		CLibSd(CSifMan& sifMan, uint32_t& counter);

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		void ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		                    uint8_t* eeRam);

	private:
		uint32_t& m_counter;
		CSifModuleAdapter m_server;
	};
}
