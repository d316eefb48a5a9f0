/*
 * Builds the version texts, with FormatAboutLine() joining parts that GetAboutLine() gathers from
 * the build and the libraries.
 */
#include "ui_win32/VersionInfo.h"
#include <boost/version.hpp>
#include <zlib.h>
#include "framework/StringConversion.h"

const char* const CVersionInfo::APP_NAME = "Tarvex!";
const char* const CVersionInfo::APP_VERSION = "0.26";

std::string CVersionInfo::GetBuildDate()
{
	return __DATE__;
}

std::string CVersionInfo::FormatBoostVersion(unsigned int boostVersion)
{
	// For 107400: 107400 / 100000 is 1, 1074 % 1000 is 74 and 107400 % 100 is 0, giving "1.74.0".
	return std::to_string(boostVersion / 100000) + "." + std::to_string(boostVersion / 100 % 1000) + "." +
	       std::to_string(boostVersion % 100);
}

std::wstring CVersionInfo::FormatAboutLine(const std::string& buildDate, const std::string& zlibVersion,
                                           unsigned int boostVersion)
{
	return Framework::MultiByteToWide(std::string("Version ") + APP_VERSION + " (" + buildDate + ") - zlib v" +
	                                  zlibVersion + " - boost v" + FormatBoostVersion(boostVersion));
}

std::wstring CVersionInfo::GetAboutLine()
{
	// zlibVersion() asks the library at run time; BOOST_VERSION is fixed at compile time.
	return FormatAboutLine(GetBuildDate(), zlibVersion(), BOOST_VERSION);
}
