#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "gs/GSHandler.h"

namespace TestSupport
{
	// A GS handler without a renderer that records what reaches the GS
	// thread. Read the records after Sync().
	class CGSHandlerStub : public CGSHandler
	{
	public:
		// One thing the GS thread was handed, in arrival order.
		struct EVENT
		{
			enum KIND
			{
				WRITES,
				IMAGE,
			};
			KIND kind;
			std::vector<RegisterWrite> writes;
			std::vector<uint8_t> image;
		};

		~CGSHandlerStub() override
		{
			StopThread();
		}

		// Waits until the GS thread has run everything posted so far.
		void Sync()
		{
			SendGSCall([]() {}, true);
		}

		uint8_t* Ram() const
		{
			return GetRam();
		}
		uint64_t Register(uint32_t id) const
		{
			return m_registers[id];
		}
		const PrivilegedRegisters& PrivRegs() const
		{
			return m_privRegs;
		}
		const TransferContext& Transfer() const
		{
			return m_trxCtx;
		}
		uint32_t CrtMode() const
		{
			return m_crtMode;
		}

		// Applies writes on the GS thread and waits.
		void Apply(const std::vector<RegisterWrite>& writes)
		{
			auto array = new RegisterWrite[writes.size()];
			std::copy(writes.begin(), writes.end(), array);
			WriteRegisters(array, static_cast<uint32_t>(writes.size()));
			Sync();
		}
		void Image(const std::vector<uint8_t>& data)
		{
			SendImageData(data.data(), static_cast<uint32_t>(data.size()));
			Sync();
		}

		std::vector<std::pair<uint32_t, uint32_t>> transfers;
		std::vector<EVENT> events;
		int initializeCount = 0;
		int releaseCount = 0;
		int flipCount = 0;
		int viewportCount = 0;

	protected:
		void OnImageTransfer(uint32_t address, uint32_t size) override
		{
			transfers.emplace_back(address, size);
		}
		void OnInitialize() override
		{
			initializeCount++;
		}
		void OnRelease() override
		{
			releaseCount++;
		}
		void OnFlip() override
		{
			flipCount++;
		}
		void OnUpdateViewport() override
		{
			viewportCount++;
		}
		void ApplyRegisterWrites(const RegisterWrite* writes, uint32_t count) override
		{
			events.push_back({EVENT::WRITES, std::vector<RegisterWrite>(writes, writes + count), {}});
			CGSHandler::ApplyRegisterWrites(writes, count);
		}
		void ApplyImageData(const uint8_t* data, uint32_t size) override
		{
			events.push_back({EVENT::IMAGE, {}, std::vector<uint8_t>(data, data + size)});
			CGSHandler::ApplyImageData(data, size);
		}
	};
}
