#pragma once

#include <windows.h>

// The font the disassembly, the register pages and the MIPS memory view draw
// their text in, and the measure of its character cell.
namespace FixedFont
{
	// Courier New at 11 pixels; the caller deletes it after use.
	HFONT Create();

	// The size of "0" in the font on the window's device context (the
	// screen's for a null window).
	SIZE MeasureCharacter(HWND window, HFONT font);
}
