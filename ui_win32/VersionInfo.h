#pragma once

#include <string>

// The program's version and build texts, shared by the status bar and the
// About window.
class CVersionInfo
{
public:
	static const char* const APP_NAME;
	static const char* const APP_VERSION;

	// The build's date as "Aug  4 2009".
	static std::string GetBuildDate();
	// major.minor.patch from a BOOST_VERSION number.
	static std::string FormatBoostVersion(unsigned int boostVersion);
	// "Version %s (%s) - zlib v%s - boost v%s".
	static std::wstring FormatAboutLine(const std::string& buildDate, const std::string& zlibVersion,
	                                    unsigned int boostVersion);
	// The About line of this build, with the zlib in use.
	static std::wstring GetAboutLine();
};
