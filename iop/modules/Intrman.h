#pragma once

#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	// Interrupt handlers, INTC lines and the CPU's interrupt enable.
	class CIntrman : public CModule
	{
	public:
		enum
		{
			FUNCTION_REGISTERINTRHANDLER = 4,
			FUNCTION_RELEASEINTRHANDLER = 5,
			FUNCTION_ENABLEINTRLINE = 6,
			FUNCTION_DISABLEINTRLINE = 7,
			FUNCTION_ENABLEINTERRUPTS = 9,
			FUNCTION_SUSPENDINTERRUPTS = 17,
			FUNCTION_RESUMEINTERRUPTS = 18,
			FUNCTION_QUERYINTRCONTEXT = 23,
		};

		CIntrman(CIopBios& bios, uint8_t* ram);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// Sets or clears the line's INTC mask bit (lines 0-63; others do nothing).
		static void SetLineEnabled(CMIPSCpu& cpu, uint32_t line, bool enabled);

	private:
		CIopBios& m_bios;
		uint8_t* m_ram;
	};
}
