/*
 * Checks the version texts against fixed inputs, then against the build and the libraries the test
 * itself runs with.
 */
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <zlib.h>
#include "framework/StringConversion.h"
#include "ui_win32/VersionInfo.h"

TEST(VersionInfoTest, BoostVersionIsMajorMinorPatch)
{
	// The number is major * 100000 + minor * 100 + patch, so 108302 gives 1, 83 and 2.
	EXPECT_EQ("1.74.0", CVersionInfo::FormatBoostVersion(107400));
	EXPECT_EQ("1.37.0", CVersionInfo::FormatBoostVersion(103700));
	EXPECT_EQ("1.83.2", CVersionInfo::FormatBoostVersion(108302));
}

TEST(VersionInfoTest, AboutLineNamesTheBuildAndItsLibraries)
{
	EXPECT_EQ(L"Version 0.26 (Aug  4 2009) - zlib v1.2.3 - boost v1.37.0",
	          CVersionInfo::FormatAboutLine("Aug  4 2009", "1.2.3", 103700));
	// This build: Debian 12's boost, and the zlib it runs with.
	const std::wstring expected = L"Version 0.26 (" + Framework::MultiByteToWide(CVersionInfo::GetBuildDate()) +
	                              L") - zlib v" + Framework::MultiByteToWide(zlibVersion()) + L" - boost v1.74.0";
	EXPECT_EQ(expected, CVersionInfo::GetAboutLine());
	// The day is two characters wide, with a space for a missing tens digit as in "Aug  4 2009".
	EXPECT_TRUE(std::regex_match(CVersionInfo::GetBuildDate(), std::regex("[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}")));
}
