/*
 * Turns a CPU state into the text of the register pages. Each builder only reads the state and
 * returns a new string, adding formatted pieces through Append. Every line ends in a carriage
 * return and line feed, which the page's drawing splits on and CountLines relies on for the scroll
 * range.
 */
#include "ui_win32/debugger/RegViewText.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "mips/MIPSCpu.h"

namespace
{
	void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

	// Adds at most 255 characters per call. vsnprintf returns the length it wanted, not what
	// fitted, so the length is capped before copying; a failed format adds nothing.
	void Append(std::string& text, const char* format, ...)
	{
		char line[256];
		va_list arguments;
		va_start(arguments, format);
		int length = vsnprintf(line, sizeof(line), format, arguments);
		va_end(arguments);
		if(length > 0)
		{
			text.append(line, std::min<size_t>(length, sizeof(line) - 1));
		}
	}

	// Registers hold floats as bit patterns; printf takes them as doubles.
	double AsFloat(uint32_t word)
	{
		float value = 0;
		// Copying the bytes keeps the bit pattern, where a cast would convert the number:
		// 0x3F800000 becomes 1.0.
		memcpy(&value, &word, sizeof(value));
		return value;
	}

	// "F0  ", "F10 ": labels line up whatever the number's width.
	std::string Label(const char* prefix, unsigned int index)
	{
		char label[16];
		snprintf(label, sizeof(label), "%s%u%s", prefix, index, (index <= 9) ? "  " : " ");
		return label;
	}

	int Bit(uint32_t word, unsigned int bit)
	{
		return (word >> bit) & 1;
	}
}

std::string CRegViewText::GetGeneralText(const MIPSCPUSTATE& state)
{
	std::string text;
	for(unsigned int i = 0; i < 32; i++)
	{
		const MIPSQWORD& gpr = state.gpr[i];
		// Word 3 is the most significant, so printing from 3 down to 0 reads as one 128-bit
		// number.
		Append(text, "%s : 0x%08X%08X%08X%08X\r\n", CMIPSCpu::GPR_NAMES[i], gpr.w[3], gpr.w[2], gpr.w[1], gpr.w[0]);
	}
	Append(text, "LO : 0x%08X%08X\r\n", state.lo[1], state.lo[0]);
	Append(text, "HI : 0x%08X%08X\r\n", state.hi[1], state.hi[0]);
	Append(text, "LO1: 0x%08X%08X\r\n", state.lo1[1], state.lo1[0]);
	Append(text, "HI1: 0x%08X%08X\r\n", state.hi1[1], state.hi1[0]);
	Append(text, "SA : 0x%08X\r\n", state.sa);
	return text;
}

std::string CRegViewText::GetScuText(const MIPSCPUSTATE& state)
{
	std::string text;
	for(unsigned int i = 0; i < 32; i++)
	{
		// Names are right-aligned to ten characters so that the colons line up.
		Append(text, "%10s : 0x%08X\r\n", CMIPSCpu::COP0_NAMES[i], state.cop0[i]);
	}
	return text;
}

std::string CRegViewText::GetFpuText(const MIPSCPUSTATE& state, unsigned int format)
{
	std::string text;
	if(format != FPU_WORD && format != FPU_SINGLE)
	{
		return text;
	}
	for(unsigned int i = 0; i < 32; i++)
	{
		std::string label = Label("F", i);
		uint32_t word = state.fpr[i].word;
		if(format == FPU_WORD)
		{
			Append(text, "%s: 0x%08X\r\n", label.c_str(), word);
		}
		else
		{
			// The forced sign keeps positive and negative values in the same columns.
			Append(text, "%s: %+.24e\r\n", label.c_str(), AsFloat(word));
		}
	}
	if(format == FPU_SINGLE)
	{
		Append(text, "ACC : %+.24e\r\n", AsFloat(state.fpuAcc));
	}
	// An fcsr of 0x00800000 has only bit 23 set and shows as 00000001b: CC7 comes first, CC0 last.
	uint32_t fcsr = state.fcsr;
	Append(text, "FCSR: 0x%08X\r\n", fcsr);
	// CC0 sits apart at bit 23; CC1 to CC7 follow at 25 to 31.
	Append(text, "CC  : %i%i%i%i%i%i%i%ib\r\n", Bit(fcsr, 31), Bit(fcsr, 30), Bit(fcsr, 29), Bit(fcsr, 28),
	       Bit(fcsr, 27), Bit(fcsr, 26), Bit(fcsr, 25), Bit(fcsr, 23));
	return text;
}

std::string CRegViewText::GetVuText(const MIPSCPUSTATE& state)
{
	std::string text;
	text += "              x               y       \r\n";
	text += "              z               w       \r\n";
	for(unsigned int i = 0; i < 32; i++)
	{
		std::string label = Label("VF", i);
		const MIPSQWORD& vf = state.vf[i];
		// Each register takes two lines, x and y above z and w, matching the two heading lines.
		Append(text, "%s: %+.7e %+.7e\r\n       %+.7e %+.7e\r\n", label.c_str(), AsFloat(vf.w[0]), AsFloat(vf.w[1]),
		       AsFloat(vf.w[2]), AsFloat(vf.w[3]));
	}
	const MIPSQWORD& acc = state.vuAcc;
	Append(text, "ACC  : %+.7e %+.7e\r\n       %+.7e %+.7e\r\n", AsFloat(acc.w[0]), AsFloat(acc.w[1]),
	       AsFloat(acc.w[2]), AsFloat(acc.w[3]));
	Append(text, "Q    : %+.7e\r\n", AsFloat(state.q));
	Append(text, "I    : %+.7e\r\n", AsFloat(state.i));
	Append(text, "P    : %+.7e\r\n", AsFloat(state.p));
	// R is also shown as raw bits, which the float form does not make readable.
	Append(text, "R    : %+.7e (0x%08X)\r\n", AsFloat(state.r), state.r);
	const uint32_t* sign = state.macSignFlags;
	// Any nonzero flag word prints as 1, with element 0 leftmost.
	Append(text, "MACSF: %i%i%i%ib\r\n", sign[0] != 0, sign[1] != 0, sign[2] != 0, sign[3] != 0);
	const uint32_t* zero = state.macZeroFlags;
	Append(text, "MACZF: %i%i%i%ib\r\n", zero[0] != 0, zero[1] != 0, zero[2] != 0, zero[3] != 0);
	Append(text, "CLIP : 0x%06X\r\n", state.clip);
	for(unsigned int i = 0; i < 16; i += 2)
	{
		// Two registers share a line, and the mask keeps the low 16 bits: 0xFFFFFFFF shows as
		// 0xFFFF.
		Append(text, "%s: 0x%04X    %s: 0x%04X\r\n", Label("VI", i).c_str(), state.vi[i] & 0xFFFF,
		       Label("VI", i + 1).c_str(), state.vi[i + 1] & 0xFFFF);
	}
	return text;
}

// Counts line feeds, so an empty text has 0 lines and the final line counts only through its line
// break.
unsigned int CRegViewText::CountLines(const std::string& text)
{
	unsigned int count = 0;
	for(char c : text)
	{
		count += (c == '\n');
	}
	return count;
}
