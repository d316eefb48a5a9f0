/*
 * Gives CVLCTable the macroblock types of B pictures, each value joining the code's length to a
 * set of flags. One shared instance is built, and its order checked, on the first GetInstance
 * call.
 */
#include "ps2/ipu/MacroblockTypeBTable.h"
#include "ps2/ipu/MacroblockTypeFlags.h"

using namespace IPU;

namespace
{
	constexpr MPEG2::CVLCTable::ENTRY Code(uint32_t code, uint32_t length, uint32_t flags)
	{
		// Code 0b10 of length 2 with forward (8) and backward (4) gives 0x2000C.
		return {code, length, (length << 16) | flags};
	}

	const uint32_t FORWARD = MACROBLOCK_MOTION_FORWARD;
	const uint32_t BACKWARD = MACROBLOCK_MOTION_BACKWARD;
	const uint32_t PATTERN = MACROBLOCK_PATTERN;
	const uint32_t QUANT = MACROBLOCK_QUANT;

	const MPEG2::CVLCTable::ENTRY g_entries[] = {
	    Code(0b10, 2, FORWARD | BACKWARD),
	    Code(0b11, 2, FORWARD | BACKWARD | PATTERN),
	    Code(0b010, 3, BACKWARD),
	    Code(0b011, 3, BACKWARD | PATTERN),
	    Code(0b0010, 4, FORWARD),
	    Code(0b0011, 4, FORWARD | PATTERN),
	    Code(0b0001'1, 5, MACROBLOCK_INTRA),
	    Code(0b0001'0, 5, QUANT | FORWARD | BACKWARD | PATTERN),
	    Code(0b0000'11, 6, QUANT | FORWARD | PATTERN),
	    Code(0b0000'10, 6, QUANT | BACKWARD | PATTERN),
	    Code(0b0000'01, 6, QUANT | MACROBLOCK_INTRA),
	};
}

// 6 is the longest length listed; six zero bits match no entry and decode to 0.
CMacroblockTypeBTable::CMacroblockTypeBTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 6)
{
}

CMacroblockTypeBTable& CMacroblockTypeBTable::GetInstance()
{
	static CMacroblockTypeBTable instance;
	return instance;
}
