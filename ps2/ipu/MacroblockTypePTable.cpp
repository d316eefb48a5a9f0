/*
 * Gives CVLCTable the macroblock types of P pictures through one shared instance, built on first
 * use, with length and flags packed in each value.
 */
#include "ps2/ipu/MacroblockTypePTable.h"
#include "ps2/ipu/MacroblockTypeFlags.h"

using namespace IPU;

namespace
{
	constexpr MPEG2::CVLCTable::ENTRY Code(uint32_t code, uint32_t length, uint32_t flags)
	{
		// Code 0b1 of length 1 with forward (8) and pattern (2) gives 0x1000A; the nonzero length
		// keeps each value distinct from Decode's 0 for no match.
		return {code, length, (length << 16) | flags};
	}

	const MPEG2::CVLCTable::ENTRY g_entries[] = {
	    Code(0b1, 1, MACROBLOCK_MOTION_FORWARD | MACROBLOCK_PATTERN),
	    Code(0b01, 2, MACROBLOCK_PATTERN),
	    Code(0b001, 3, MACROBLOCK_MOTION_FORWARD),
	    Code(0b0001'1, 5, MACROBLOCK_INTRA),
	    Code(0b0001'0, 5, MACROBLOCK_QUANT | MACROBLOCK_MOTION_FORWARD | MACROBLOCK_PATTERN),
	    Code(0b0000'1, 5, MACROBLOCK_QUANT | MACROBLOCK_PATTERN),
	    Code(0b0000'01, 6, MACROBLOCK_QUANT | MACROBLOCK_INTRA),
	};
}

CMacroblockTypePTable::CMacroblockTypePTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 6)
{
}

CMacroblockTypePTable& CMacroblockTypePTable::GetInstance()
{
	static CMacroblockTypePTable instance;
	return instance;
}
