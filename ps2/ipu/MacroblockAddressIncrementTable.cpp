/*
 * Supplies the code list for macroblock address increments to the bit-by-bit decoder in CVLCTable.
 * Each value carries the code's length above its increment, so one Decode call yields both. The
 * base constructor checks and indexes the list once, when GetInstance first runs, and later calls
 * share that instance.
 */
#include "ps2/ipu/MacroblockAddressIncrementTable.h"

using namespace IPU;

namespace
{
	constexpr MPEG2::CVLCTable::ENTRY Code(uint32_t code, uint32_t length, uint32_t increment)
	{
		// Code 0b011 of length 3 with increment 2 gives 0x30002. No length is 0, so no value
		// equals the 0 that Decode returns for an unmatched code.
		return {code, length, (length << 16) | increment};
	}

	// Keep this sorted by length, or the base constructor throws.
	const MPEG2::CVLCTable::ENTRY g_entries[] = {
	    Code(0b1, 1, 1),
	    Code(0b011, 3, 2),
	    Code(0b010, 3, 3),
	    Code(0b0011, 4, 4),
	    Code(0b0010, 4, 5),
	    Code(0b0001'1, 5, 6),
	    Code(0b0001'0, 5, 7),
	    Code(0b0000'111, 7, 8),
	    Code(0b0000'110, 7, 9),
	    Code(0b0000'1011, 8, 10),
	    Code(0b0000'1010, 8, 11),
	    Code(0b0000'1001, 8, 12),
	    Code(0b0000'1000, 8, 13),
	    Code(0b0000'0111, 8, 14),
	    Code(0b0000'0110, 8, 15),
	    Code(0b0000'0101'11, 10, 16),
	    Code(0b0000'0101'10, 10, 17),
	    Code(0b0000'0101'01, 10, 18),
	    Code(0b0000'0101'00, 10, 19),
	    Code(0b0000'0100'11, 10, 20),
	    Code(0b0000'0100'10, 10, 21),
	    Code(0b0000'0100'011, 11, 22),
	    Code(0b0000'0100'010, 11, 23),
	    Code(0b0000'0100'001, 11, 24),
	    Code(0b0000'0100'000, 11, 25),
	    Code(0b0000'0011'111, 11, 26),
	    Code(0b0000'0011'110, 11, 27),
	    Code(0b0000'0011'101, 11, 28),
	    Code(0b0000'0011'100, 11, 29),
	    Code(0b0000'0011'011, 11, 30),
	    Code(0b0000'0011'010, 11, 31),
	    Code(0b0000'0011'001, 11, 32),
	    Code(0b0000'0011'000, 11, 33),
	    // MPEG-1's macroblock stuffing, then the escape (33 more).
	    Code(0b0000'0001'111, 11, 34),
	    Code(0b0000'0001'000, 11, 35),
	};
}

CMacroblockAddressIncrementTable::CMacroblockAddressIncrementTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 11)
{
}

CMacroblockAddressIncrementTable& CMacroblockAddressIncrementTable::GetInstance()
{
	static CMacroblockAddressIncrementTable instance;
	return instance;
}
