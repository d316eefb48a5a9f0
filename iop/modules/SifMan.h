#pragma once

#include <cstdint>
#include "iop/modules/Module.h"

class CSifModule;

namespace Iop
{
	// "sifman": how every IOP-side component talks to the EE side.
	class CSifMan : public CModule
	{
	public:
		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		virtual void RegisterModule(uint32_t serverId, CSifModule* module) = 0;
		virtual void UnregisterModule(uint32_t serverId) = 0;
		virtual void SendPacket(const void* packet, uint32_t size) = 0;
		// The IOP RAM block packets for the EE are staged in.
		virtual void SetDmaBuffer(uint32_t address, uint32_t size) = 0;
		virtual void SendCallReply(uint32_t serverId, const void* reply) = 0;
		// The same with the bytes readable at reply: the copy to the EE never
		// reads more.
		virtual void SendCallReplySized(uint32_t serverId, const void* reply, uint32_t replySize);
		// Copies count transfers listed at the IOP address now; returns count.
		virtual uint32_t SifSetDma(uint32_t listAddress, uint32_t count) = 0;
		virtual int32_t SifDmaStat(uint32_t transferId);
	};

	// A SIF manager without an EE side: servers and packets go nowhere.
	class CSifManNull : public CSifMan
	{
	public:
		void RegisterModule(uint32_t, CSifModule*) override {}
		void UnregisterModule(uint32_t) override {}
		void SendPacket(const void*, uint32_t) override {}
		void SetDmaBuffer(uint32_t, uint32_t) override {}
		void SendCallReply(uint32_t, const void*) override {}
		uint32_t SifSetDma(uint32_t, uint32_t count) override
		{
			return count;
		}
	};
}
