#pragma once

#include <cstdint>

namespace Iop
{
	class CSpuBase;

	// The older register set at 0x1F801C00-0x1F801DFF: a view of core 0.
	class CSpu
	{
	public:
		enum REGISTER : uint32_t
		{
			REGS_BEGIN = 0x1F801C00,
			VOICE_END = 0x1F801D80,
			REVERB_0 = 0x1F801D98,
			REVERB_1 = 0x1F801D9A,
			REVERB_WORK = 0x1F801DA2,
			BUFFER_ADDR = 0x1F801DA6,
			SPU_DATA = 0x1F801DA8,
			SPU_CTRL0 = 0x1F801DAA,
			SPU_STATUS0 = 0x1F801DAC,
			REGS_END = 0x1F801E00,
		};

		enum VOICE_REGISTER
		{
			VOL_LEFT = 0,
			VOL_RIGHT = 2,
			PITCH = 4,
			ADDRESS = 6,
			ADSR_LEVEL = 8,
			ADSR_RATE = 10,
			VOICE_SIZE = 16,
		};

		explicit CSpu(CSpuBase& core);

		// Zeroes the status word; the core is reset by its owner.
		void Reset();

		// Registers are 16 bits wide, read zero-extended.
		uint32_t ReadRegister(uint32_t address);
		void WriteRegister(uint32_t address, uint32_t value);

	private:
		void WriteVoiceRegister(unsigned int voice, uint32_t offset, uint16_t value);

		CSpuBase& m_core;
		uint16_t m_status0 = 0;
	};
}
