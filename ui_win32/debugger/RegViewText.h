#pragma once

#include <string>
#include "mips/MIPSCpuState.h"

// The texts of the register window's four pages, made from a register block
// alone so that they read the same whatever processor the block belongs to.
// Every line ends in CR LF.
class CRegViewText
{
public:
	// The FPU page's number formats, in the order of its menu.
	enum FPU_FORMAT
	{
		FPU_WORD = 0,
		FPU_DWORD = 1,
		FPU_SINGLE = 2,
		FPU_DOUBLE = 3,
	};

	static std::string GetGeneralText(const MIPSCPUSTATE& state);
	static std::string GetScuText(const MIPSCPUSTATE& state);
	// The 64-bit and double formats have nothing to show: an empty page.
	static std::string GetFpuText(const MIPSCPUSTATE& state, unsigned int format);
	static std::string GetVuText(const MIPSCPUSTATE& state);

	// Line feeds in a page text: its line count, for the scroll range.
	static unsigned int CountLines(const std::string& text);
};
