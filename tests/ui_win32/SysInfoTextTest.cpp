/*
 * Feeds fixed register values, counter readings and totals to the static formatters of
 * CSysInfoText and compares the texts, so the results don't depend on the machine the tests run
 * on.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ui_win32/SysInfoText.h"

TEST(SysInfoTextTest, FeatureNamesFollowTheEdxBits)
{
	typedef std::vector<std::string> NAMES;
	// The extra parentheses keep the commas of the braced list from splitting the macro's
	// arguments.
	EXPECT_EQ((NAMES{"FPU", "MMX", "SSE", "SSE2"}),
	          CSysInfoText::GetFeatureNames((1U << 0) | (1U << 23) | (1U << 25) | (1U << 26)));
	// The reserved bits 10 and 20 are never named.
	EXPECT_EQ(NAMES{}, CSysInfoText::GetFeatureNames((1U << 10) | (1U << 20)));
	// Eight bits are set but six names come back, as bits 10 and 20 give none.
	EXPECT_EQ((NAMES{"CX8", "APIC", "SEP", "CLFL", "DTES", "PBE"}),
	          CSysInfoText::GetFeatureNames((1U << 8) | (1U << 9) | (1U << 10) | (1U << 11) | (1U << 19) | (1U << 20) |
	                                        (1U << 21) | (1U << 31)));
	const NAMES all = CSysInfoText::GetFeatureNames(0xFFFFFFFF);
	// 32 bits less the two unnamed ones. An index falls one behind its bit after 10 and two after
	// 20, so bit 17 is all[16] and bit 30 is all[28].
	ASSERT_EQ(30U, all.size());
	EXPECT_EQ("VME", all[1]);
	EXPECT_EQ("PSE36", all[16]);
	EXPECT_EQ("IA-64", all[28]);
}

TEST(SysInfoTextTest, VendorComesFromEbxEdxEcx)
{
	// "Genu" "ineI" "ntel", four characters per register, lowest byte first.
	EXPECT_EQ("GenuineIntel", CSysInfoText::FormatVendor(0x756E6547, 0x49656E69, 0x6C65746E));
	EXPECT_EQ("AuthenticAMD", CSysInfoText::FormatVendor(0x68747541, 0x69746E65, 0x444D4163));
}

TEST(SysInfoTextTest, ClockIsTheCountsOfAQuarterSecondInWholeMegahertz)
{
	// 600,000,000 counts in 250 ms: 2.4 GHz.
	EXPECT_EQ(L"GenuineIntel @ ~2400 MHz", CSysInfoText::FormatProcessorText("GenuineIntel", 1000, 600001000));
	// 2,400,000,000 cycles a second less one count: whole megahertz, rounded down.
	EXPECT_EQ(L"AuthenticAMD @ ~2399 MHz", CSysInfoText::FormatProcessorText("AuthenticAMD", 0, 599999999));
	// Beyond 32 bits of counts.
	EXPECT_EQ(L"X @ ~20000 MHz",
	          CSysInfoText::FormatProcessorText("X", 0x100000000ULL, 0x100000000ULL + 5000000000ULL));
}

TEST(SysInfoTextTest, CountLabels)
{
	EXPECT_EQ(L"42 processes running.", CSysInfoText::FormatProcessCount(42));
	EXPECT_EQ(L"0 threads running.", CSysInfoText::FormatThreadCount(0));
	EXPECT_EQ(L"1234 threads running.", CSysInfoText::FormatThreadCount(1234));
}
