/*
 * Declares the module that gives guest code its single hardware timer, with the function numbers
 * it dispatches on and a reference to the BIOS object, which must outlive it.
 */
#pragma once

#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	// The hardware timer: always root counter 2, whatever the caller asks.
	class CTimrman : public CModule
	{
	public:
		enum
		{
			FUNCTION_ALLOCHARDTIMER = 4,
			FUNCTION_SETTIMERCALLBACK = 20,
		};

		explicit CTimrman(CIopBios& bios);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

	private:
		void SetTimerCallback(CMIPSCpu& cpu, uint32_t handler, uint32_t argument);

		CIopBios& m_bios;
	};
}
