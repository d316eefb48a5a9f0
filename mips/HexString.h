#pragma once

#include <cstdint>
#include <string>

// Upper-case hexadecimal digits, most significant first: as many as the
// value needs, but at least min(width, 8). (0, 0) gives the empty string.
std::string FormatHexString(uint32_t value, unsigned int width);

// The same digits as wide text, for the debugger's windows.
std::wstring FormatHexWide(uint32_t value, unsigned int width);

// Reads the text as a hexadecimal number; throws a plain std::exception when
// no number can be read or it doesn't fit in 32 bits.
uint32_t ParseHexString(const std::string& text);
