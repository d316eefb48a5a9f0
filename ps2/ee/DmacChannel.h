#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Framework
{
	class CZipArchiveReader;
	class CZipArchiveWriter;
}

class CDMAC;

// A channel receiver: (guest address, count, parameter, tag-included) to
// the count it accepted. Channel objects pass quadword counts.
typedef std::function<uint32_t(uint32_t, uint32_t, uint32_t, bool)> DmaReceiveHandler;

namespace Dmac
{
	// One channel of the EE's DMA controller with its own register set:
	// normal and source-chain transfers to its receiver.
	class CChannel
	{
	public:
		enum CHCR_BITS : uint32_t
		{
			CHCR_TAG_PENDING = 1 << 1,
			CHCR_TAG_TRANSFER = 1 << 6,
			CHCR_STR = 1 << 8,
		};

		enum : uint32_t
		{
			SCCTRL_NO_TAG_YET = 1 << 9,
		};

		CChannel(CDMAC& dmac, uint32_t number, const DmaReceiveHandler& receiver);
		virtual ~CChannel() = default;

		void Reset();
		void WriteChcr(uint32_t value);
		void Execute();

		// Member "dmac/channel_" + number + ".xml" of a state archive.
		static std::string GetStateMemberName(uint32_t number);
		void SaveState(Framework::CZipArchiveWriter& archive) const;
		void LoadState(Framework::CZipArchiveReader& archive);

		uint32_t CHCR = 0;
		uint32_t MADR = 0;
		uint32_t QWC = 0;
		uint32_t TADR = 0;
		uint32_t ASR0 = 0;
		uint32_t ASR1 = 0;
		uint32_t SCCTRL = 0;
		DmaReceiveHandler receiver;

		uint32_t GetNumber() const;

	private:
		void ExecuteNormal();
		void ExecuteSourceChain();
		void SendData();
		void End();

		uint32_t m_number;
		CDMAC& m_dmac;
	};
}
