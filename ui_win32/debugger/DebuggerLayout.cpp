/*
 * Stores and supplies the geometry of the debugger's windows. Each value is an individual
 * preference, addressed by a name made from a window key and a field; registering declares those
 * names, and saving and loading look them up again, so registration has to come first. The fixed
 * layouts are a constant table that does not involve the preferences.
 */
#include "ui_win32/debugger/DebuggerLayout.h"
#include <string>
#include "framework/Config.h"

namespace
{
	const char* const POSITION_X = "posx";
	const char* const POSITION_Y = "posy";
	const char* const SIZE_X = "sizex";
	const char* const SIZE_Y = "sizey";
	const char* const VISIBLE = "visible";

	// For "disasm" and "posx" this gives "debugger.disasm.posx". Changing a key or a field name
	// would orphan the values users have already stored.
	std::string PreferenceName(const char* windowKey, const char* field)
	{
		return Framework::CConfig::BuildPreferenceName("debugger", windowKey, field);
	}

	void SaveInteger(Framework::CConfig& config, const char* windowKey, const char* field, int32_t value)
	{
		if(auto preference = config.FindIntegerPreference(PreferenceName(windowKey, field).c_str()))
		{
			preference->SetValue(value);
		}
	}

	// A preference that cannot be found reads as 0, so callers need no check of their own.
	int32_t LoadInteger(Framework::CConfig& config, const char* windowKey, const char* field)
	{
		auto preference = config.FindIntegerPreference(PreferenceName(windowKey, field).c_str());
		return preference ? preference->GetValue() : 0;
	}
}

const std::array<const char*, 5>& DebuggerLayout::GetWindowKeys()
{
	static const std::array<const char*, 5> keys = {"log", "disasm", "regview", "memoryview", "callstack"};
	return keys;
}

// Skips "log" at index 0. MEMORY is 2, so 1 + 2 % 4 = 3 picks "memoryview"; the remainder keeps
// the index between 1 and 4 even for a value outside the enumeration.
const char* DebuggerLayout::GetWindowKey(VIEW_WINDOW window)
{
	return GetWindowKeys()[1 + static_cast<size_t>(window) % VIEW_WINDOW_COUNT];
}

void DebuggerLayout::RegisterPreferences(Framework::CConfig& config)
{
	for(const char* windowKey : GetWindowKeys())
	{
		config.DeclareIntegerPreference(PreferenceName(windowKey, POSITION_X).c_str(), 0);
		config.DeclareIntegerPreference(PreferenceName(windowKey, POSITION_Y).c_str(), 0);
		config.DeclareIntegerPreference(PreferenceName(windowKey, SIZE_X).c_str(), 0);
		config.DeclareIntegerPreference(PreferenceName(windowKey, SIZE_Y).c_str(), 0);
		config.DeclareBooleanPreference(PreferenceName(windowKey, VISIBLE).c_str(), true);
	}
}

void DebuggerLayout::SaveGeometry(Framework::CConfig& config, const char* windowKey, const WINDOW_GEOMETRY& geometry)
{
	SaveInteger(config, windowKey, POSITION_X, geometry.x);
	SaveInteger(config, windowKey, POSITION_Y, geometry.y);
	SaveInteger(config, windowKey, SIZE_X, geometry.width);
	SaveInteger(config, windowKey, SIZE_Y, geometry.height);
	if(auto preference = config.FindBooleanPreference(PreferenceName(windowKey, VISIBLE).c_str()))
	{
		preference->SetValue(geometry.visible);
	}
}

DebuggerLayout::WINDOW_GEOMETRY DebuggerLayout::LoadGeometry(Framework::CConfig& config, const char* windowKey)
{
	WINDOW_GEOMETRY geometry;
	geometry.x = LoadInteger(config, windowKey, POSITION_X);
	geometry.y = LoadInteger(config, windowKey, POSITION_Y);
	geometry.width = LoadInteger(config, windowKey, SIZE_X);
	geometry.height = LoadInteger(config, windowKey, SIZE_Y);
	// Looked up by itself because it is a boolean, which the integer helpers would not find.
	auto visible = config.FindBooleanPreference(PreferenceName(windowKey, VISIBLE).c_str());
	geometry.visible = visible ? visible->GetValue() : false;
	return geometry;
}

const DebuggerLayout::FixedLayoutRects& DebuggerLayout::GetFixedLayout(FIXED_LAYOUT layout)
{
	// Disassembly, registers, memory, call stack: each screen size split
	// the same way, the disassembly over the memory on the left.
	static const FixedLayoutRects layouts[] = {
	    {{{0, 0, 700, 435}, {700, 0, 324, 572}, {0, 435, 700, 265}, {700, 572, 324, 128}}},
	    {{{0, 0, 900, 540}, {900, 0, 380, 784}, {0, 540, 900, 416}, {900, 784, 380, 172}}},
	    {{{0, 0, 1094, 725}, {1094, 0, 506, 725}, {0, 725, 1094, 407}, {1094, 725, 506, 407}}},
	};
	// The rectangles fill the area without gaps: in the first layout the widths add up to 700 +
	// 324 = 1024, and both columns to a height of 700 (435 + 265 and 572 + 128). The table is
	// static, so the returned reference stays valid.
	return layouts[static_cast<size_t>(layout) % 3];
}
