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

		// What one start or resume of a source chain may do before it leaves
		// the rest to the emulation loop's next pass, so that a chain that
		// never ends (a tag that points at itself) can't hold the emulation
		// thread. The console's bus moves at most one quadword or tag per bus
		// cycle, half the EE's clock: under 2,500 in the 5,000-cycle slice
		// of a pass. These limits are several times that, so no chain ends
		// later here than it could on the console, and the chains a game
		// sends in a frame (a few thousand tags, a few MiB) still end within
		// their start. The quadword limit is checked between tags: a tag's
		// data always reach the receiver as one block, as without a limit.
		enum : uint32_t
		{
			MAX_TAGS_PER_RUN = 0x4000,
			MAX_QUADWORDS_PER_RUN = 0x40000,
		};

		CChannel(CDMAC& dmac, uint32_t number, const DmaReceiveHandler& receiver);
		virtual ~CChannel() = default;

		void Reset();
		void WriteChcr(uint32_t value);
		void Execute();
		// Whether the last Execute stopped at a limit with work left; the
		// emulation loop then executes the channel again.
		bool IsStoppedAtLimit() const;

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
		// The count the receiver accepted.
		uint32_t SendData();
		void End();

		uint32_t m_number;
		CDMAC& m_dmac;
		bool m_stoppedAtLimit = false;
	};
}
