#pragma once

#include "iop/modules/Module.h"

namespace Iop
{
	// C-library helpers over IOP RAM. Every range is cut at the end of RAM,
	// and a pointer that names no RAM leaves the call without effect.
	class CSysclib : public CModule
	{
	public:
		enum
		{
			FUNCTION_MEMCPY = 12,
			FUNCTION_MEMSET = 14,
			FUNCTION_BZERO = 17,
			FUNCTION_SPRINTF = 19,
			FUNCTION_STRCMP = 22,
			FUNCTION_STRCPY = 23,
			FUNCTION_STRLEN = 27,
			FUNCTION_STRNCMP = 29,
			FUNCTION_STRNCPY = 30,
			FUNCTION_STRTOL = 36,
		};

		explicit CSysclib(uint8_t* ram);

		std::string GetId() const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

	private:
		void Memcpy(uint32_t destination, uint32_t source, uint32_t size);
		void Memset(uint32_t destination, uint8_t value, uint32_t size);
		// Formats into the buffer at a0 (cut at the end of RAM); the length
		// of the whole text.
		uint32_t Sprintf(CMIPSCpu& cpu);
		void Strncpy(uint32_t destination, uint32_t source, uint32_t size);
		static uint32_t Compare(const std::string& first, const std::string& second, size_t size);

		uint8_t* m_ram;
	};
}
