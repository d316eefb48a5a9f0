#pragma once

#include <cstdint>
#include <functional>

namespace Iop
{
	class CDmac;

	namespace Dmac
	{
		// One IOP DMA channel: MADR, BCR (block size in words in the low
		// half, block count in the high half) and CHCR. Starting it hands
		// the blocks from IOP RAM to its receiver.
		class CChannel
		{
		public:
			// Takes (data, block size in bytes, block count) and answers the
			// number of blocks it took. The data is in IOP RAM and always
			// holds the bytes asked for.
			typedef std::function<uint32_t(const uint8_t*, uint32_t, uint32_t)> Receiver;

			enum REGISTER_OFFSET : uint32_t
			{
				OFFSET_MADR = 0x0,
				OFFSET_BCR = 0x4,
				OFFSET_BCR_COUNT = 0x6,
				OFFSET_CHCR = 0x8,
			};

			enum : uint32_t
			{
				CHCR_START = 0x01000000,
			};

			CChannel(unsigned int number, uint32_t baseAddress, CDmac& dmac);

			void Reset();
			void SetReceiver(const Receiver& receiver);

			unsigned int GetNumber() const;
			uint32_t GetBaseAddress() const;
			uint32_t GetMadr() const;
			uint32_t GetBcr() const;
			uint32_t GetChcr() const;

			// Offsets from the channel's base; others read 0.
			uint32_t ReadRegister(uint32_t address) const;
			void WriteRegister(uint32_t address, uint32_t value);

			void ResumeDma();

		private:
			unsigned int m_number;
			uint32_t m_baseAddress;
			uint32_t m_madr = 0;
			uint32_t m_bcr = 0;
			uint32_t m_chcr = 0;
			Receiver m_receiver;
			CDmac& m_dmac;
		};
	}
}
