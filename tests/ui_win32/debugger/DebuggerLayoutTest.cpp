/*
 * Checks how debugger window placement is kept in a config and how the fixed screen layouts divide
 * the screen. The first three tests pass the fixture's config to the DebuggerLayout functions,
 * then look the preferences up by their full key, so the key strings themselves are pinned as well
 * as the values. Registering comes before saving, because saving only fills keys that already
 * exist with the right type. The layout test needs no config and compares rectangles with literal
 * tables.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "framework/Config.h"
#include "tests/TestSupport.h"
#include "ui_win32/debugger/DebuggerLayout.h"

namespace
{
	class DebuggerLayoutTest : public ::testing::Test
	{
	protected:
		// Must stay declared before m_config: the config's path is built from this folder, and
		// reverse destruction order removes the config first.
		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config{m_folder.Path() / "Config.xml"};
	};

	// Middle part of each preference key, as in "debugger.log.posx". Five windows with four
	// integers and one boolean each give the 25 counted below.
	const char* const g_windows[] = {"log", "disasm", "regview", "memoryview", "callstack"};
}

TEST_F(DebuggerLayoutTest, RegistersTwentyFivePreferencesWithTheirDefaults)
{
	DebuggerLayout::RegisterPreferences(m_config);
	unsigned int count = 0;
	for(const char* window : g_windows)
	{
		const std::string base = std::string("debugger.") + window + ".";
		for(const char* field : {"posx", "posy", "sizex", "sizey"})
		{
			auto preference = m_config.FindIntegerPreference((base + field).c_str());
			// ASSERT rather than EXPECT, since a null preference must end the test before the
			// dereference that follows.
			ASSERT_NE(nullptr, preference) << base << field;
			EXPECT_EQ(0, preference->GetValue());
			count++;
		}
		auto visible = m_config.FindBooleanPreference((base + "visible").c_str());
		ASSERT_NE(nullptr, visible) << base;
		EXPECT_TRUE(visible->GetValue());
		count++;
	}
	EXPECT_EQ(25U, count);
	EXPECT_STREQ("disasm", DebuggerLayout::GetWindowKey(DebuggerLayout::DISASSEMBLY));
	EXPECT_STREQ("regview", DebuggerLayout::GetWindowKey(DebuggerLayout::REGISTERS));
	EXPECT_STREQ("memoryview", DebuggerLayout::GetWindowKey(DebuggerLayout::MEMORY));
	EXPECT_STREQ("callstack", DebuggerLayout::GetWindowKey(DebuggerLayout::CALL_STACK));
}

TEST_F(DebuggerLayoutTest, GeometryGoesToTheWindowsKeysAndComesBack)
{
	DebuggerLayout::RegisterPreferences(m_config);
	DebuggerLayout::WINDOW_GEOMETRY geometry;
	geometry.x = 12;
	geometry.y = -3;
	geometry.width = 700;
	geometry.height = 435;
	// Differs from the registered default of true, so the check after saving can only pass if the
	// flag was really written.
	geometry.visible = false;
	DebuggerLayout::SaveGeometry(m_config, "regview", geometry);
	EXPECT_EQ(12, m_config.FindIntegerPreference("debugger.regview.posx")->GetValue());
	EXPECT_EQ(-3, m_config.FindIntegerPreference("debugger.regview.posy")->GetValue());
	EXPECT_EQ(700, m_config.FindIntegerPreference("debugger.regview.sizex")->GetValue());
	EXPECT_EQ(435, m_config.FindIntegerPreference("debugger.regview.sizey")->GetValue());
	EXPECT_FALSE(m_config.FindBooleanPreference("debugger.regview.visible")->GetValue());
	// The other windows' keys are untouched.
	EXPECT_EQ(0, m_config.FindIntegerPreference("debugger.disasm.posx")->GetValue());
	EXPECT_TRUE(m_config.FindBooleanPreference("debugger.disasm.visible")->GetValue());

	auto loaded = DebuggerLayout::LoadGeometry(m_config, "regview");
	EXPECT_EQ(12, loaded.x);
	EXPECT_EQ(-3, loaded.y);
	EXPECT_EQ(700, loaded.width);
	EXPECT_EQ(435, loaded.height);
	EXPECT_FALSE(loaded.visible);
}

TEST_F(DebuggerLayoutTest, MissingOrMistypedKeysAreSkippedAndReadAsZero)
{
	// Only some keys exist; one has another type (a file may do that).
	m_config.DeclareIntegerPreference("debugger.disasm.posx", 5);
	// Occupies the width key with a string, so an integer lookup cannot use it.
	m_config.DeclareStringPreference("debugger.disasm.sizex", "wide");
	DebuggerLayout::WINDOW_GEOMETRY geometry;
	geometry.x = 1;
	geometry.y = 2;
	geometry.width = 3;
	geometry.height = 4;
	geometry.visible = true;
	// Only posx can take its value, going from 5 to 1. The width 3 is dropped, and posy and
	// visible are not created.
	DebuggerLayout::SaveGeometry(m_config, "disasm", geometry);
	EXPECT_EQ(1, m_config.FindIntegerPreference("debugger.disasm.posx")->GetValue());
	EXPECT_EQ("wide", m_config.FindStringPreference("debugger.disasm.sizex")->GetValue());
	EXPECT_EQ(nullptr, m_config.FindPreference("debugger.disasm.posy"));
	EXPECT_EQ(nullptr, m_config.FindPreference("debugger.disasm.visible"));

	auto loaded = DebuggerLayout::LoadGeometry(m_config, "disasm");
	EXPECT_EQ(1, loaded.x);
	EXPECT_EQ(0, loaded.y);
	EXPECT_EQ(0, loaded.width);
	EXPECT_EQ(0, loaded.height);
	// Missing visibility hides.
	EXPECT_FALSE(loaded.visible);
}

TEST_F(DebuggerLayoutTest, FixedLayoutsSplitEachScreen)
{
	// Rectangles are x, y, width, height, ordered top left, top right, bottom left, bottom right.
	// Both columns reach the same bottom edge: for 1024, the widths 700 + 324 fill 1024, and the
	// heights 435 + 265 and 572 + 128 both give 700.
	const struct
	{
		DebuggerLayout::FIXED_LAYOUT layout;
		DebuggerLayout::FixedLayoutRects rects;
	} cases[] = {
	    {DebuggerLayout::LAYOUT_1024,
	     {{{0, 0, 700, 435}, {700, 0, 324, 572}, {0, 435, 700, 265}, {700, 572, 324, 128}}}},
	    {DebuggerLayout::LAYOUT_1280,
	     {{{0, 0, 900, 540}, {900, 0, 380, 784}, {0, 540, 900, 416}, {900, 784, 380, 172}}}},
	    {DebuggerLayout::LAYOUT_1600,
	     {{{0, 0, 1094, 725}, {1094, 0, 506, 725}, {0, 725, 1094, 407}, {1094, 725, 506, 407}}}},
	};
	for(const auto& c : cases)
	{
		const auto& rects = DebuggerLayout::GetFixedLayout(c.layout);
		for(size_t i = 0; i < rects.size(); i++)
		{
			// Names the layout value and rectangle index in a failure, as the four checks below
			// look alike for every case.
			SCOPED_TRACE(std::to_string(c.layout) + "/" + std::to_string(i));
			EXPECT_EQ(c.rects[i].x, rects[i].x);
			EXPECT_EQ(c.rects[i].y, rects[i].y);
			EXPECT_EQ(c.rects[i].width, rects[i].width);
			EXPECT_EQ(c.rects[i].height, rects[i].height);
		}
	}
}
