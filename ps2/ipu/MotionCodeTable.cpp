/*
 * Supplies signed motion codes from -16 to 16 to the decoder in CVLCTable. Each value holds the
 * code's length in its upper half and the motion code in two's complement in its lower half.
 * GetInstance builds the one shared table on its first call.
 */
#include "ps2/ipu/MotionCodeTable.h"

using namespace IPU;

namespace
{
	constexpr MPEG2::CVLCTable::ENTRY Code(uint32_t code, uint32_t length, int32_t motionCode)
	{
		// Without the mask, the sign bits of a negative motion code would overwrite the length.
		// Code 0b011 gives 0x3FFFF for -1, so a reader must sign-extend the low 16 bits; motion
		// code 0 gives 0x10000, not 0.
		return {code, length, (length << 16) | (static_cast<uint32_t>(motionCode) & 0xFFFF)};
	}

	// The last bit of each code but 0's is the sign.
	const MPEG2::CVLCTable::ENTRY g_entries[] = {
	    Code(0b1, 1, 0),
	    Code(0b011, 3, -1),
	    Code(0b010, 3, 1),
	    Code(0b0011, 4, -2),
	    Code(0b0010, 4, 2),
	    Code(0b0001'1, 5, -3),
	    Code(0b0001'0, 5, 3),
	    Code(0b0000'111, 7, -4),
	    Code(0b0000'110, 7, 4),
	    Code(0b0000'1011, 8, -5),
	    Code(0b0000'1010, 8, 5),
	    Code(0b0000'1001, 8, -6),
	    Code(0b0000'1000, 8, 6),
	    Code(0b0000'0111, 8, -7),
	    Code(0b0000'0110, 8, 7),
	    Code(0b0000'0101'11, 10, -8),
	    Code(0b0000'0101'10, 10, 8),
	    Code(0b0000'0101'01, 10, -9),
	    Code(0b0000'0101'00, 10, 9),
	    Code(0b0000'0100'11, 10, -10),
	    Code(0b0000'0100'10, 10, 10),
	    Code(0b0000'0100'011, 11, -11),
	    Code(0b0000'0100'010, 11, 11),
	    Code(0b0000'0100'001, 11, -12),
	    Code(0b0000'0100'000, 11, 12),
	    Code(0b0000'0011'111, 11, -13),
	    Code(0b0000'0011'110, 11, 13),
	    Code(0b0000'0011'101, 11, -14),
	    Code(0b0000'0011'100, 11, 14),
	    Code(0b0000'0011'011, 11, -15),
	    Code(0b0000'0011'010, 11, 15),
	    Code(0b0000'0011'001, 11, -16),
	    Code(0b0000'0011'000, 11, 16),
	};
}

CMotionCodeTable::CMotionCodeTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 11)
{
}

CMotionCodeTable& CMotionCodeTable::GetInstance()
{
	static CMotionCodeTable instance;
	return instance;
}
