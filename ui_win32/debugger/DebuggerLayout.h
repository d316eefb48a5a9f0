#pragma once

#include <array>
#include <cstdint>

namespace Framework
{
	class CConfig;
}

// Where the debugger keeps its windows: the 25 preferences that hold the
// geometry of a view's windows (all four views share them) and the three
// fixed layouts of the Window menu.
namespace DebuggerLayout
{
	// A view's four windows, in the order the view creates them.
	enum VIEW_WINDOW
	{
		DISASSEMBLY,
		REGISTERS,
		MEMORY,
		CALL_STACK,
		VIEW_WINDOW_COUNT,
	};

	enum FIXED_LAYOUT
	{
		LAYOUT_1024,
		LAYOUT_1280,
		LAYOUT_1600,
	};

	// In MDI-client coordinates.
	struct WINDOW_GEOMETRY
	{
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;
		bool visible = false;
	};

	struct WINDOW_RECT
	{
		int32_t x;
		int32_t y;
		int32_t width;
		int32_t height;
	};

	typedef std::array<WINDOW_RECT, VIEW_WINDOW_COUNT> FixedLayoutRects;

	// The preference names' middle parts: "log" (kept in the file, read by
	// no window), then the four view windows in VIEW_WINDOW order.
	const std::array<const char*, 5>& GetWindowKeys();
	const char* GetWindowKey(VIEW_WINDOW window);

	// "debugger.<window>.posx", "posy", "sizex", "sizey" (integers, 0) and
	// "visible" (boolean, true) for the five keys, in that order.
	void RegisterPreferences(Framework::CConfig& config);

	// A preference that is not registered (or registered with another
	// type) is skipped.
	void SaveGeometry(Framework::CConfig& config, const char* windowKey, const WINDOW_GEOMETRY& geometry);
	// A missing value counts as 0, or as hidden.
	WINDOW_GEOMETRY LoadGeometry(Framework::CConfig& config, const char* windowKey);

	const FixedLayoutRects& GetFixedLayout(FIXED_LAYOUT layout);
}
