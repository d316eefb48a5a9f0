/*
 * Decodes the three dmvector codes, of one or two bits, to a length and a signed vector packed in
 * one word.
 */
#include "ps2/ipu/DmVectorTable.h"

using namespace IPU;

namespace
{
	constexpr MPEG2::CVLCTable::ENTRY Code(uint32_t code, uint32_t length, int32_t vector)
	{
		// The mask keeps the sign of -1 out of the length: code 11 gives 0x0002FFFF.
		return {code, length, (length << 16) | (static_cast<uint32_t>(vector) & 0xFFFF)};
	}

	const MPEG2::CVLCTable::ENTRY g_entries[] = {
	    Code(0b0, 1, 0),
	    Code(0b10, 2, 1),
	    Code(0b11, 2, -1),
	};
}

CDmVectorTable::CDmVectorTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 2)
{
}

CDmVectorTable& CDmVectorTable::GetInstance()
{
	static CDmVectorTable instance;
	return instance;
}
