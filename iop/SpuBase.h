#pragma once

#include <cstdint>

namespace Iop
{
	// One sound core: the registers programs read back and the transfers into
	// sound RAM. Nothing here makes sound; the state is not saved.
	class CSpuBase
	{
	public:
		enum
		{
			RAM_SIZE = 0x200000,
			MAX_VOICES = 24,
			REVERB_WORK_END_RESET = 0x80000,
		};

		struct VOICE
		{
			uint16_t volumeLeft = 0;
			uint16_t volumeRight = 0;
			uint16_t pitch = 0;
			uint16_t adsrLevel = 0;
			uint16_t adsrRate = 0;
			uint32_t address = 0;
			uint32_t current = 0;
		};

		// The sound RAM is shared by both cores and owned by the caller; it
		// must hold RAM_SIZE bytes.
		explicit CSpuBase(uint8_t* ram);

		void Reset();

		// Returns the blocks taken: all of them, or none while DMA is blocked.
		uint32_t ReceiveDma(const uint8_t* data, uint32_t blockSize, uint32_t blockCount);

		uint32_t GetTransferAddress() const;
		void SetTransferAddress(uint32_t address);
		// The data port: one 16-bit store at the transfer address, then the
		// address moves on by 2 and wraps like a DMA would.
		void WriteWord(uint16_t value);

		uint32_t GetReverbOn() const;
		void SetReverbOnLow(uint16_t value);
		void SetReverbOnHigh(uint16_t value);

		uint32_t GetReverbWorkStart() const;
		void SetReverbWorkStart(uint32_t address);
		uint32_t GetReverbWorkEnd() const;
		void SetReverbWorkEnd(uint32_t address);

		uint16_t GetControl() const;
		void SetControl(uint16_t value);

		VOICE& GetVoice(unsigned int index);
		const VOICE& GetVoice(unsigned int index) const;

		bool IsDmaBlocked() const;
		void SetDmaBlocked(bool blocked);

	private:
		uint8_t* m_ram = nullptr;
		uint32_t m_ramSize = RAM_SIZE;
		uint32_t m_transferAddress = 0;
		uint32_t m_reverbOn = 0;
		uint32_t m_reverbWorkStart = 0;
		uint32_t m_reverbWorkEnd = REVERB_WORK_END_RESET;
		uint16_t m_control = 0;
		VOICE m_voices[MAX_VOICES];
		bool m_dmaBlocked = false;
	};
}
