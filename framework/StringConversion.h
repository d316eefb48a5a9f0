#pragma once

#include <string>

namespace Framework
{
	// Narrow text is UTF-8 everywhere in the program (preferences, paths), wide
	// text is what Win32 takes (UTF-16 there, UTF-32 on Linux). The conversion
	// does not depend on the C runtime's locale, which would drop every
	// character outside the "C" locale. Malformed input becomes U+FFFD; a null
	// pointer gives an empty string.
	std::string WideToMultiByte(const wchar_t* text);
	std::string WideToMultiByte(const std::wstring& text);
	std::wstring MultiByteToWide(const char* text);
	std::wstring MultiByteToWide(const std::string& text);
}
