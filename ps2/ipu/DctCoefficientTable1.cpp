/*
 * Builds DCT table one in the same shape as table zero: a compile-time list of codes, handed by a
 * private constructor to the base class that reads the stream with it. The codes of up to 10 bits
 * are listed here, while the longer ones come from the lists both tables use.
 * DecodeDctCoefficients picks this table for intra blocks when CTRL_IVF is set.
 */
#include "ps2/ipu/DctCoefficientTable1.h"
#include "ps2/ipu/DctCoefficientCodes.h"

using namespace MPEG2;
using namespace MPEG2::DctCoefficientCodes;

namespace
{
	// Here 10 is run 0 level 1, where table zero has its end of block; 0110 is absent because it
	// ends the block instead.
	constexpr ENTRY g_shortCodes[] = {
	    Code(0b10, 2, 0, 1),           Code(0b110, 3, 0, 2),           Code(0b010, 3, 1, 1),
	    Code(0b0111, 4, 0, 3),         Code(0b1110'0, 5, 0, 4),        Code(0b1110'1, 5, 0, 5),
	    Code(0b0011'0, 5, 1, 2),       Code(0b0010'1, 5, 2, 1),        Code(0b0011'1, 5, 3, 1),
	    Code(0b0001'01, 6, 0, 6),      Code(0b0001'00, 6, 0, 7),       Code(0b0001'10, 6, 4, 1),
	    Code(0b0001'11, 6, 5, 1),      Escape(0b0000'01, 6),           Code(0b1111'011, 7, 0, 8),
	    Code(0b1111'100, 7, 0, 9),     Code(0b1111'001, 7, 1, 3),      Code(0b0000'111, 7, 2, 2),
	    Code(0b0000'110, 7, 6, 1),     Code(0b0000'100, 7, 7, 1),      Code(0b0000'101, 7, 8, 1),
	    Code(0b1111'000, 7, 9, 1),     Code(0b1111'010, 7, 10, 1),     Code(0b0010'0011, 8, 0, 10),
	    Code(0b0010'0010, 8, 0, 11),   Code(0b1111'1010, 8, 0, 12),    Code(0b1111'1011, 8, 0, 13),
	    Code(0b1111'1110, 8, 0, 14),   Code(0b1111'1111, 8, 0, 15),    Code(0b0010'0111, 8, 1, 4),
	    Code(0b0010'0000, 8, 1, 5),    Code(0b1111'1100, 8, 2, 3),     Code(0b0010'0110, 8, 3, 2),
	    Code(0b1111'1101, 8, 4, 2),    Code(0b0010'0001, 8, 11, 1),    Code(0b0010'0101, 8, 12, 1),
	    Code(0b0010'0100, 8, 13, 1),   Code(0b0000'0010'0, 9, 5, 2),   Code(0b0000'0010'1, 9, 14, 1),
	    Code(0b0000'0011'1, 9, 15, 1), Code(0b0000'0011'00, 10, 2, 4), Code(0b0000'0011'01, 10, 16, 1),
	};

	// The codes from 12 bits on are table zero's, but for those that moved
	// to shorter codes here.
	constexpr auto g_entries = Join(g_shortCodes, g_shared12Bits, g_shared13To16Bits);
}

CDctCoefficientTable1::CDctCoefficientTable1()
    : CDctCoefficientTable(g_entries.data(), static_cast<uint32_t>(g_entries.size()), 16, 0b0110, 4)
{
}

CDctCoefficientTable1& CDctCoefficientTable1::GetInstance()
{
	// Constructed once, on the first call, even if threads race for it.
	static CDctCoefficientTable1 instance;
	return instance;
}
