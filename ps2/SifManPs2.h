#pragma once

#include "iop/modules/SifMan.h"

class CSIF;

namespace Iop
{
	// The SIF manager of the whole machine: the IOP side's servers, packets
	// and DMA go to the EE side's CSIF.
	class CSifManPs2 : public CSifMan
	{
	public:
		CSifManPs2(CSIF& sif, uint8_t* eeRam, uint8_t* iopRam);

		void RegisterModule(uint32_t serverId, CSifModule* module) override;
		void UnregisterModule(uint32_t serverId) override;
		void SendPacket(const void* packet, uint32_t size) override;
		void SetDmaBuffer(uint32_t address, uint32_t size) override;
		void SendCallReply(uint32_t serverId, const void* reply) override;
		void SendCallReplySized(uint32_t serverId, const void* reply, uint32_t replySize) override;
		uint32_t SifSetDma(uint32_t listAddress, uint32_t count) override;

	private:
		CSIF& m_sif;
		uint8_t* m_eeRam;
		uint8_t* m_iopRam;
	};
}
