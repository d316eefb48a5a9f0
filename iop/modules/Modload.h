#pragma once

#include <cstdint>
#include "iop/modules/Module.h"

class CIopBios;

namespace Iop
{
	// IOP code's way to load a module from a file.
	class CModload : public CModule
	{
	public:
		enum : uint32_t
		{
			FUNCTION_LOADSTARTMODULE = 7,
		};

		CModload(CIopBios& bios, uint8_t* ram);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// Loads and starts the module; a failure is printed, never thrown.
		void LoadStartModule(uint32_t pathAddress, uint32_t argsLength, uint32_t argsAddress);
		// The loader's error line, also printed for loadcore's RPC.
		static void PrintLoadError(const char* path, const char* message);

	private:
		CIopBios& m_bios;
		uint8_t* m_ram;
	};
}
