/*
 * Lists the code words of DCT table zero and hands them, with its end-of-block code, to the base
 * class that decodes with them. The list is joined at compile time from the codes particular to
 * this table and those it shares with table one. The constructor is private, so callers share the
 * one instance that GetInstance returns.
 */
#include "ps2/ipu/DctCoefficientTable0.h"
#include "ps2/ipu/DctCoefficientCodes.h"

using namespace MPEG2;
using namespace MPEG2::DctCoefficientCodes;

namespace
{
	// The 12-bit codes at the end stay out of the shared list because table one gives the same
	// pairs 7 to 10 bits: (0, 8) takes 12 bits here and 7 there.
	constexpr ENTRY g_shortCodes[] = {
	    Code(0b11, 2, 0, 1),
	    Code(0b011, 3, 1, 1),
	    Code(0b0100, 4, 0, 2),
	    Code(0b0101, 4, 2, 1),
	    Code(0b0010'1, 5, 0, 3),
	    Code(0b0011'1, 5, 3, 1),
	    Code(0b0011'0, 5, 4, 1),
	    Code(0b0001'10, 6, 1, 2),
	    Code(0b0001'11, 6, 5, 1),
	    Code(0b0001'01, 6, 6, 1),
	    Code(0b0001'00, 6, 7, 1),
	    Escape(0b0000'01, 6),
	    Code(0b0000'110, 7, 0, 4),
	    Code(0b0000'100, 7, 2, 2),
	    Code(0b0000'111, 7, 8, 1),
	    Code(0b0000'101, 7, 9, 1),
	    Code(0b0010'0110, 8, 0, 5),
	    Code(0b0010'0001, 8, 0, 6),
	    Code(0b0010'0101, 8, 1, 3),
	    Code(0b0010'0100, 8, 3, 2),
	    Code(0b0010'0111, 8, 10, 1),
	    Code(0b0010'0011, 8, 11, 1),
	    Code(0b0010'0010, 8, 12, 1),
	    Code(0b0010'0000, 8, 13, 1),
	    Code(0b0000'0010'10, 10, 0, 7),
	    Code(0b0000'0011'00, 10, 1, 4),
	    Code(0b0000'0010'11, 10, 2, 3),
	    Code(0b0000'0011'11, 10, 4, 2),
	    Code(0b0000'0010'01, 10, 5, 2),
	    Code(0b0000'0011'10, 10, 14, 1),
	    Code(0b0000'0011'01, 10, 15, 1),
	    Code(0b0000'0010'00, 10, 16, 1),
	    Code(0b0000'0001'1101, 12, 0, 8),
	    Code(0b0000'0001'1000, 12, 0, 9),
	    Code(0b0000'0001'0011, 12, 0, 10),
	    Code(0b0000'0001'0000, 12, 0, 11),
	    Code(0b0000'0001'1011, 12, 1, 5),
	    Code(0b0000'0001'0100, 12, 2, 4),
	};

	// Kept apart from the shared 13-bit codes, as table one has these four pairs in 8 bits.
	constexpr ENTRY g_extra13Bits[] = {
	    Code(0b0000'0000'1101'0, 13, 0, 12),
	    Code(0b0000'0000'1100'1, 13, 0, 13),
	    Code(0b0000'0000'1100'0, 13, 0, 14),
	    Code(0b0000'0000'1011'1, 13, 0, 15),
	};

	constexpr auto g_entries = Join(g_shortCodes, g_shared12Bits, g_extra13Bits, g_shared13To16Bits);
}

CDctCoefficientTable0::CDctCoefficientTable0()
    : CDctCoefficientTable(g_entries.data(), static_cast<uint32_t>(g_entries.size()), 16, 0b10, 2)
{
}

CDctCoefficientTable0& CDctCoefficientTable0::GetInstance()
{
	static CDctCoefficientTable0 instance;
	return instance;
}
