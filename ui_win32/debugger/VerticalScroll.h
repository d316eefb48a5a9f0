#pragma once

#include <windows.h>
#include <cstdint>
#include <optional>

// What the text views' vertical bars share: a line a step, ten lines a page,
// and the thumb where it is dragged to.
namespace VerticalScroll
{
	// The position a WM_VSCROLL code asks for from the bar's current one
	// (not yet held to its range), or nothing for a code that does not move it.
	std::optional<int64_t> GetRequestedPosition(HWND window, unsigned int code);
}
