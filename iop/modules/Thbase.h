/*
 * Declares the module through which guest code reaches the BIOS object's threads and clock; Invoke
 * is the entry, and the private helpers deal with the calls that pass structures in guest RAM.
 */
#pragma once

#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	// Threads, time and the conversions between clock ticks and microseconds.
	class CThbase : public CModule
	{
	public:
		enum
		{
			FUNCTION_CREATETHREAD = 4,
			FUNCTION_STARTTHREAD = 6,
			FUNCTION_GETTHREADID = 20,
			FUNCTION_SLEEPTHREAD = 24,
			FUNCTION_WAKEUPTHREAD = 25,
			FUNCTION_IWAKEUPTHREAD = 26,
			FUNCTION_DELAYTHREAD = 33,
			FUNCTION_GETSYSTEMTIME = 34,
			FUNCTION_USECTOSYSCLOCK = 39,
			FUNCTION_SYSCLOCKTOUSEC = 40,
		};

		CThbase(CIopBios& bios, uint8_t* ram);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

	private:
		uint32_t CreateThread(uint32_t parameterAddress);
		void WriteClock(uint32_t address, uint64_t value);
		void SysClockToUSec(uint32_t clockAddress, uint32_t secondsAddress, uint32_t microsecondsAddress);

		// Borrowed, like m_ram: both must outlive the module, which frees neither.
		CIopBios& m_bios;
		uint8_t* m_ram;
	};
}
