#pragma once

#include <cstdint>
#include <utility>
#include <vector>
#include "iop/SifModule.h"
#include "iop/modules/SifMan.h"

namespace IopTestSupport
{
	// A SIF manager that keeps every server it is given, in order, and
	// otherwise does nothing.
	class CRecordingSifMan : public Iop::CSifMan
	{
	public:
		void RegisterModule(uint32_t serverId, CSifModule* module) override
		{
			registered.emplace_back(serverId, module);
		}
		void UnregisterModule(uint32_t) override {}
		void SendPacket(const void*, uint32_t) override {}
		void SetDmaBuffer(uint32_t, uint32_t) override {}
		void SendCallReply(uint32_t, const void*) override {}
		uint32_t SifSetDma(uint32_t, uint32_t count) override
		{
			return count;
		}

		// The server last given for the id, the one in effect; null for none.
		CSifModule* Find(uint32_t serverId) const
		{
			CSifModule* found = nullptr;
			for(const auto& entry : registered)
			{
				found = (entry.first == serverId) ? entry.second : found;
			}
			return found;
		}

		std::vector<std::pair<uint32_t, CSifModule*>> registered;
	};
}
