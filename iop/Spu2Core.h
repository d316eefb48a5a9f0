#pragma once

#include <cstdint>
#include <string>

namespace Iop
{
	class CSpuBase;

	namespace Spu2
	{
		// One core's half of the newer register set. Addresses are given as
		// core 0's; the router has already folded core 1's onto them.
		class CCore
		{
		public:
			enum REGISTER : uint32_t
			{
				VOICE_BEGIN = 0x1F900000,
				VOICE_SIZE = 16,
				ADDRESS_BEGIN = 0x1F9001C0,
				ADDRESS_SIZE = 12,
				REVERB_ON_LOW = 0x1F900194,
				REVERB_ON_HIGH = 0x1F900196,
				ATTR = 0x1F90019A,
				TRANSFER_ADDR_HI = 0x1F9001A8,
				TRANSFER_ADDR_LO = 0x1F9001AA,
				TRANSFER_DATA = 0x1F9001AC,
				ADMA = 0x1F9001B0,
				REVERB_START_HI = 0x1F9002E0,
				REVERB_START_LO = 0x1F9002E2,
				REVERB_END = 0x1F90033C,
				STATUS = 0x1F900344,
			};

			CCore(unsigned int index, CSpuBase& core);

			// Zeroes the ADMA value; the sound core is reset by its owner.
			void Reset();

			unsigned int GetIndex() const;
			const std::string& GetName() const;
			CSpuBase& GetCore();
			uint16_t GetAdma() const;

			uint32_t ReadRegister(uint32_t address);
			void WriteRegister(uint32_t address, uint32_t value);

		private:
			bool ReadVoiceRegister(uint32_t address, uint32_t& result) const;
			bool WriteVoiceRegister(uint32_t address, uint16_t value);

			unsigned int m_index = 0;
			std::string m_name;
			CSpuBase& m_core;
			uint16_t m_adma = 0;
		};
	}
}
