#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "iop/modules/Module.h"

class CIopBios;

namespace Framework
{
	class CZipArchiveWriter;
	class CZipArchiveReader;
}

namespace Iop
{
	class CSifMan;
	class CSifDynamic;
	class CSysmem;

	// "sifcmd": guest IOP code's commands to the EE and its own RPC servers,
	// served by guest threads that return into a stub of ours.
	class CSifCmd : public CModule
	{
	public:
		enum : uint32_t
		{
			BLOCK_SIZE = 0x8800,
			ARGUMENT_BUFFER_SIZE = 0x8000,
			IMPORT_TABLE_OFFSET = 0x8000,
			STUB_OFFSET = 0x8014,
			FUNCTION_RETURN_FROM_RPC_INVOKE = 0x666,
		};

		// Allocates its block from sysmem and writes its import table and
		// return stub there.
		CSifCmd(CIopBios& bios, CSifMan& sifMan, CSysmem& sysmem, uint8_t* ram);
		~CSifCmd() override;

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		uint32_t GetBlockAddress() const;
		uint32_t GetStubAddress() const;

		// A guest server's call: false while its thread works, true when no
		// thread can serve it (answered at once).
		bool ProcessInvocation(uint32_t serverDataAddress, uint32_t method, const uint32_t* args, uint32_t argsSize);

		// "iop_sifcmd/modules.xml".
		static const char* GetStateMemberName();
		void SaveState(Framework::CZipArchiveWriter& archive) const;
		void LoadState(Framework::CZipArchiveReader& archive);
		void ClearServers();

	private:
		void SifSendCmd(CMIPSCpu& cpu);
		void SifBindRpc(CMIPSCpu& cpu);
		void SifRegisterRpc(CMIPSCpu& cpu);
		void SifSetRpcQueue(CMIPSCpu& cpu);
		void ReturnFromRpcInvoke(CMIPSCpu& cpu);
		void AddServer(uint32_t serverId, uint32_t serverDataAddress);

		CIopBios& m_bios;
		CSifMan& m_sifMan;
		uint8_t* m_ram;
		uint32_t m_blockAddress = 0;
		uint32_t m_stubAddress = 0;
		struct SERVER
		{
			// The id it was registered under, which the guest's record may no
			// longer hold.
			uint32_t id;
			std::unique_ptr<CSifDynamic> server;
		};
		std::vector<SERVER> m_servers;
	};
}
