#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <guiddef.h>
#else
// The Windows layout, so that bindings are stored and compared alike in both
// builds.
typedef struct _GUID
{
	uint32_t Data1;
	uint16_t Data2;
	uint16_t Data3;
	uint8_t Data4[8];
} GUID;
#endif

static_assert(sizeof(GUID) == 16, "A GUID is 16 bytes");

// Device GUIDs compare as their 16 bytes, unsigned, from the first (memcmp
// order): the order the DirectInput devices are kept and drained in.
struct GuidLess
{
	bool operator()(const GUID& left, const GUID& right) const
	{
		return memcmp(&left, &right, sizeof(GUID)) < 0;
	}
};

inline bool GuidEquals(const GUID& left, const GUID& right)
{
	return memcmp(&left, &right, sizeof(GUID)) == 0;
}

// The text form kept in the preferences: upper-case hexadecimal in the
// 8-4-4-4-12 layout, without braces (36 characters).
void WriteGuid(std::ostream& stream, const GUID& guid);
std::string GuidToString(const GUID& guid);
// Reads exactly that form (either case of hexadecimal digit); anything else,
// the empty text included, throws std::runtime_error.
GUID ReadGuid(const std::string& text);
