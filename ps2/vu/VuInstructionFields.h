#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// The fields of VU instruction words, shared by the micro-mode factories
// and the macro mode.
namespace VuInstructionFields
{
	inline uint32_t Dest(uint32_t word)
	{
		return (word >> 21) & 0xF;
	}
	inline uint32_t Fsf(uint32_t word)
	{
		return (word >> 21) & 3;
	}
	inline uint32_t Ftf(uint32_t word)
	{
		return (word >> 23) & 3;
	}
	inline uint32_t Ft(uint32_t word)
	{
		return (word >> 16) & 0x1F;
	}
	inline uint32_t Fs(uint32_t word)
	{
		return (word >> 11) & 0x1F;
	}
	inline uint32_t Fd(uint32_t word)
	{
		return (word >> 6) & 0x1F;
	}
	inline uint32_t Bc(uint32_t word)
	{
		return word & 3;
	}
	// The integer registers are named by the low four bits of the fields.
	inline uint32_t It(uint32_t word)
	{
		return (word >> 16) & 0xF;
	}
	inline uint32_t Is(uint32_t word)
	{
		return (word >> 11) & 0xF;
	}
	inline uint32_t Id(uint32_t word)
	{
		return (word >> 6) & 0xF;
	}
	inline uint32_t Imm5(uint32_t word)
	{
		uint32_t value = (word >> 6) & 0x1F;
		return (value & 0x10) ? (value | 0xFFFFFFE0) : value;
	}
	inline uint32_t Imm11(uint32_t word)
	{
		uint32_t value = word & 0x7FF;
		return (value & 0x400) ? (value | 0xFFFFF800) : value;
	}
	inline uint32_t Imm12(uint32_t word)
	{
		return word & 0xFFF;
	}
	inline uint32_t Imm15(uint32_t word)
	{
		return (Dest(word) << 11) | (word & 0x7FF);
	}
	inline uint32_t Imm24(uint32_t word)
	{
		return word & 0xFFFFFF;
	}

	// The byte offset of the component an integer load or store uses: w,
	// else z, else y, else x.
	inline uint32_t ComponentOffset(uint32_t dest)
	{
		if(dest & 1)
		{
			return 12;
		}
		if(dest & 2)
		{
			return 8;
		}
		if(dest & 4)
		{
			return 4;
		}
		return 0;
	}

	inline void FormatText(char* text, unsigned int size, const char* format, ...)
	{
		if(size == 0)
		{
			return;
		}
		va_list arguments;
		va_start(arguments, format);
		vsnprintf(text, size, format, arguments);
		va_end(arguments);
	}
}
