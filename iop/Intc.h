#pragma once

#include <cstdint>

namespace Iop
{
	// The IOP interrupt controller: 64 lines, a status word of raised lines
	// and a mask word of enabled ones, each seen by the guest as two 32-bit
	// halves.
	class CIntc
	{
	public:
		enum REGISTER : uint32_t
		{
			STATUS0 = 0x1F801070,
			MASK0 = 0x1F801074,
			STATUS1 = 0x1F801078,
			MASK1 = 0x1F80107C,
		};

		void Reset();

		void AssertLine(unsigned int line);
		void ClearLine(unsigned int line);
		bool IsLineRaised(unsigned int line) const;

		uint64_t GetStatus() const;
		uint64_t GetMask() const;
		void SetStatus(uint64_t status);
		void SetMask(uint64_t mask);
		// A raised line is also enabled.
		bool HasPendingInterrupt() const;

		// Unknown addresses read 0 and ignore writes.
		uint32_t ReadRegister(uint32_t address) const;
		void WriteRegister(uint32_t address, uint32_t value);

	private:
		uint64_t m_status = 0;
		uint64_t m_mask = 0;
	};
}
