#pragma once

#include <cstdint>
#include <string>

class CMIPSCpu;

namespace Iop
{
	// A library the IOP kernel serves on the host: guest code reaches it
	// through an import stub, and the kernel calls Invoke with the stub's
	// function number.
	class CModule
	{
	public:
		virtual ~CModule() = default;

		// The library name: the key import tables name it by.
		virtual std::string GetId() const = 0;
		// For the debugger and messages; "unknown" for numbers without a name.
		virtual std::string GetFunctionName(unsigned int functionId) const;
		// Arguments in a0-a3 and on the stack, the result in v0.
		virtual void Invoke(CMIPSCpu& cpu, unsigned int functionId) = 0;

	protected:
		// The line printed for a function number the module doesn't know.
		static void PrintUnknownFunction(const char* invokeName, const CMIPSCpu& cpu, unsigned int functionId);
	};
}
