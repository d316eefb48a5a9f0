#pragma once

#include <string>
#include "iop/modules/Module.h"

namespace Iop
{
	class CArgumentIterator;

	// Console output: printf, and the formatting that sysmem and sysclib
	// share.
	class CStdio : public CModule
	{
	public:
		enum
		{
			FUNCTION_PRINTF = 4,
		};

		explicit CStdio(uint8_t* ram);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// The text of the format whose address is the next argument, with the
		// arguments after it: %d, %u, %x and %s, a precision after '.', and
		// every other character after '%' passed over.
		static std::string PrintFormatted(uint8_t* ram, CArgumentIterator& arguments);
		// Writes to the host console as the EE kernel does.
		static void WriteConsole(const std::string& text);

	private:
		uint8_t* m_ram;
	};
}
