/*
 * Declares the module that gives guest code the BIOS object's semaphores, with Invoke as the
 * entry.
 */
#pragma once

#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	// Semaphores (the library "thsemap").
	class CThsema : public CModule
	{
	public:
		enum
		{
			FUNCTION_CREATESEMAPHORE = 4,
			FUNCTION_DELETESEMAPHORE = 5,
			FUNCTION_SIGNALSEMAPHORE = 6,
			FUNCTION_ISIGNALSEMAPHORE = 7,
			FUNCTION_WAITSEMAPHORE = 8,
		};

		CThsema(CIopBios& bios, uint8_t* ram);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

	private:
		// Not owned: the BIOS object and the RAM must outlive this module.
		CIopBios& m_bios;
		uint8_t* m_ram;
	};
}
