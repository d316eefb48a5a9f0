#pragma once

#include <cstdint>
#include "iop/SifModuleAdapter.h"
#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	class CSifMan;

	// The library guest modules register their exports with, and the RPC
	// server EE programs load modules through.
	class CLoadcore : public CModule
	{
	public:
		enum : uint32_t
		{
			FUNCTION_FLUSHDCACHE = 5,
			FUNCTION_REGISTERLIBRARYENTRIES = 6,

			SIF_SERVER_ID = 0x80000006,
			METHOD_LOADSTARTMODULE = 0,
			METHOD_LOADSTARTMODULEFROMMEMORY = 6,
			METHOD_INITIALIZE = 255,

			// Method 0's request: the argument block's length in word 0, the
			// path from byte 8, the argument bytes from byte 260.
			PATH_OFFSET = 8,
			MAX_PATH_LENGTH = 252,
			ARGS_OFFSET = 260,
			MAX_ARGS_LENGTH = 252,
			INITIALIZE_ANSWER = 0x2E2E2E2E,
		};

		// Registers the RPC server with the SIF manager, which must outlive
		// this module.
		CLoadcore(CIopBios& bios, uint8_t* ram, CSifMan& sifMan);
		~CLoadcore() override;

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		void InvokeRpc(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		               uint8_t* eeRam);

	private:
		int32_t LoadStartModule(const uint32_t* args, uint32_t argsSize);
		int32_t LoadStartModuleFromMemory(const uint32_t* args, uint32_t argsSize);

		CIopBios& m_bios;
		uint8_t* m_ram;
		CSifMan& m_sifMan;
		CSifModuleAdapter m_sifServer;
	};
}
