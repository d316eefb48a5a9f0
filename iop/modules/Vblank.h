/*
 * Declares the module behind the two vertical-blank waits; its only state is a reference to the
 * BIOS object that does the delaying.
 */
#pragma once

#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	// Vertical-blank waits: a fixed delay of one frame's time.
	class CVblank : public CModule
	{
	public:
		enum
		{
			FUNCTION_WAITVBLANKSTART = 4,
			FUNCTION_WAITVBLANKEND = 5,
			// 16 ms, slightly under the 16.67 ms of a 60 Hz frame.
			FRAME_MICROSECONDS = 16000,
		};

		explicit CVblank(CIopBios& bios);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

	private:
		CIopBios& m_bios;
	};
}
