#pragma once

#include "iop/modules/Module.h"

namespace Iop
{
	// Event flags: only the call that answers 3 is served.
	class CThevent : public CModule
	{
	public:
		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;
	};
}
