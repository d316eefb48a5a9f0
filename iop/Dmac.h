#pragma once

#include <cstdint>
#include "iop/DmacChannel.h"

namespace Iop
{
	class CIntc;

	// The IOP DMA controller: DPCR, DICR and the two channels that feed the
	// sound cores (4 and 8). The other channels read 0 and ignore writes.
	class CDmac
	{
	public:
		enum : uint32_t
		{
			RAM_SIZE = 0x200000,
			RAM_MASK = 0x1FFFFF,

			CHANNEL4_BASE = 0x1F8010C0,
			CHANNEL8_BASE = 0x1F801500,
			CHANNELS_BEGIN = 0x1F801080,
			CHANNELS_END = 0x1F8010F0,
			CHANNEL8_END = 0x1F801510,
			DPCR = 0x1F8010F0,
			DICR = 0x1F8010F4,

			DICR_FLAGS = 0xFF000000,
			DICR_FLAG_BASE = 24,
		};

		enum
		{
			CHANNEL_SPU0 = 4,
			CHANNEL_SPU1 = 8,
			LINE_DMA = 3,
			LINE_CHANNEL_BASE = 32,
		};

		CDmac(uint8_t* ram, CIntc& intc);

		void Reset();

		// Channels 4 and 8; null for the others.
		Dmac::CChannel* GetChannel(unsigned int number);
		void SetReceiver(unsigned int channel, const Dmac::CChannel::Receiver& receiver);

		uint8_t* GetRam() const;
		uint32_t GetDpcr() const;
		uint32_t GetDicr() const;
		// Sets every bit, flags included, as the guest's write cannot.
		void SetDicr(uint32_t value);

		void AssertLine(unsigned int channel);

		uint32_t ReadRegister(uint32_t address) const;
		void WriteRegister(uint32_t address, uint32_t value);

	private:
		const Dmac::CChannel* FindChannel(uint32_t address) const;
		Dmac::CChannel* FindChannel(uint32_t address);

		uint8_t* m_ram;
		CIntc& m_intc;
		uint32_t m_dpcr = 0;
		uint32_t m_dicr = 0;
		Dmac::CChannel m_channel4;
		Dmac::CChannel m_channel8;
	};
}
