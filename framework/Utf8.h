#pragma once

#include <string>

namespace Framework
{
	// UTF-8 text to wide characters. A malformed sequence (a bad lead byte,
	// a bad follow byte, an overlong form or a cut-off end) throws
	// std::exception. Characters beyond U+FFFF become a surrogate pair where
	// wchar_t has 16 bits.
	std::wstring Utf8ToWide(const std::string& text);

	// Wide characters to UTF-8. A surrogate pair becomes one four-byte
	// sequence; a lone surrogate is encoded like any other unit.
	std::string WideToUtf8(const std::wstring& text);
}
