#pragma once

#include <cstdint>
#include "iop/modules/Module.h"

namespace Iop
{
	// A library exported by a loaded guest module: calls into it jump to
	// the guest's own functions, listed in its export table in IOP RAM.
	class CDynamic : public CModule
	{
	public:
		enum : uint32_t
		{
			LIBRARY_NAME_OFFSET = 12,
			FIRST_EXPORT_OFFSET = 20,
		};

		CDynamic(uint8_t* ram, uint32_t exportTableAddress);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		// The export runs as guest code and returns straight to the caller.
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		uint32_t GetExportTableAddress() const;

	private:
		uint8_t* m_ram;
		uint32_t m_exportTableAddress;
		std::string m_name;
	};
}
