/*
 * Lets a DCT coefficient table be put together from lists of codes as a constant expression. Code
 * and Escape make single entries whose value is an index rather than a run and level, and Join
 * copies whole lists into one array with the help of Append. The shared lists hold the codes
 * common to both tables, so a change to one of them reaches each table that joins it.
 */
#pragma once

#include <array>
#include <cstddef>
#include "ps2/ipu/DctCoefficientTable.h"

// Building blocks for the two DCT coefficient tables: their entries, and the
// long codes both tables have, written once.
namespace MPEG2::DctCoefficientCodes
{
	using ENTRY = CVLCTable::ENTRY;

	// Run and level are packed into one index, since an entry holds a single value.
	// CDctCoefficientTable::GetRunLevel splits it again after decoding.
	constexpr ENTRY Code(uint32_t code, uint32_t length, uint32_t run, uint32_t level)
	{
		return {code, length, CDctCoefficientTable::IndexOf(run, level)};
	}

	// The escape code stands for no pair of its own. Its index tells GetRunLevelPair to read run
	// and level as plain bits from the stream.
	constexpr ENTRY Escape(uint32_t code, uint32_t length)
	{
		return {code, length, CDctCoefficientTable::ESCAPE_INDEX};
	}

	// The position is taken by reference and left just past the last entry copied, so the next
	// call goes on from there. There is no check against M: the caller must size the result for
	// all its parts.
	template <std::size_t N, std::size_t M>
	constexpr void Append(std::array<ENTRY, M>& result, std::size_t& at, const ENTRY (&part)[N])
	{
		for(std::size_t i = 0; i < N; i++)
		{
			result[at++] = part[i];
		}
	}

	// The parts one after the other, so that each part must start no shorter
	// than the one before ends.
	template <std::size_t... N> constexpr std::array<ENTRY, (N + ...)> Join(const ENTRY (&... parts)[N])
	{
		// The size is the sum of the part lengths, so at least one part is needed. The braces
		// matter too: before C++20 a constexpr function may not leave a local variable
		// uninitialized.
		std::array<ENTRY, (N + ...)> result{};
		// Shared by the Append calls, which the comma fold runs from left to right. Joining the 10
		// shared 12-bit codes and then the 60 longer ones puts the second list at position 10 and
		// ends at 70.
		std::size_t at = 0;
		(Append(result, at, parts), ...);
		return result;
	}

	// The 12-bit codes of both tables; table zero has six more, which table
	// one gives shorter codes.
	constexpr ENTRY g_shared12Bits[] = {
	    Code(0b0000'0001'1100, 12, 3, 3),  Code(0b0000'0001'0010, 12, 4, 3),  Code(0b0000'0001'1110, 12, 6, 2),
	    Code(0b0000'0001'0101, 12, 7, 2),  Code(0b0000'0001'0001, 12, 8, 2),  Code(0b0000'0001'1111, 12, 17, 1),
	    Code(0b0000'0001'1010, 12, 18, 1), Code(0b0000'0001'1001, 12, 19, 1), Code(0b0000'0001'0111, 12, 20, 1),
	    Code(0b0000'0001'0110, 12, 21, 1),
	};

	// The 13- to 16-bit codes of both tables; table zero has four more 13-bit
	// ones, which table one gives shorter codes.
	constexpr ENTRY g_shared13To16Bits[] = {
	    Code(0b0000'0000'1011'0, 13, 1, 6),     Code(0b0000'0000'1010'1, 13, 1, 7),
	    Code(0b0000'0000'1010'0, 13, 2, 5),     Code(0b0000'0000'1001'1, 13, 3, 4),
	    Code(0b0000'0000'1001'0, 13, 5, 3),     Code(0b0000'0000'1000'1, 13, 9, 2),
	    Code(0b0000'0000'1000'0, 13, 10, 2),    Code(0b0000'0000'1111'1, 13, 22, 1),
	    Code(0b0000'0000'1111'0, 13, 23, 1),    Code(0b0000'0000'1110'1, 13, 24, 1),
	    Code(0b0000'0000'1110'0, 13, 25, 1),    Code(0b0000'0000'1101'1, 13, 26, 1),
	    Code(0b0000'0000'0111'11, 14, 0, 16),   Code(0b0000'0000'0111'10, 14, 0, 17),
	    Code(0b0000'0000'0111'01, 14, 0, 18),   Code(0b0000'0000'0111'00, 14, 0, 19),
	    Code(0b0000'0000'0110'11, 14, 0, 20),   Code(0b0000'0000'0110'10, 14, 0, 21),
	    Code(0b0000'0000'0110'01, 14, 0, 22),   Code(0b0000'0000'0110'00, 14, 0, 23),
	    Code(0b0000'0000'0101'11, 14, 0, 24),   Code(0b0000'0000'0101'10, 14, 0, 25),
	    Code(0b0000'0000'0101'01, 14, 0, 26),   Code(0b0000'0000'0101'00, 14, 0, 27),
	    Code(0b0000'0000'0100'11, 14, 0, 28),   Code(0b0000'0000'0100'10, 14, 0, 29),
	    Code(0b0000'0000'0100'01, 14, 0, 30),   Code(0b0000'0000'0100'00, 14, 0, 31),
	    Code(0b0000'0000'0011'000, 15, 0, 32),  Code(0b0000'0000'0010'111, 15, 0, 33),
	    Code(0b0000'0000'0010'110, 15, 0, 34),  Code(0b0000'0000'0010'101, 15, 0, 35),
	    Code(0b0000'0000'0010'100, 15, 0, 36),  Code(0b0000'0000'0010'011, 15, 0, 37),
	    Code(0b0000'0000'0010'010, 15, 0, 38),  Code(0b0000'0000'0010'001, 15, 0, 39),
	    Code(0b0000'0000'0010'000, 15, 0, 40),  Code(0b0000'0000'0011'111, 15, 1, 8),
	    Code(0b0000'0000'0011'110, 15, 1, 9),   Code(0b0000'0000'0011'101, 15, 1, 10),
	    Code(0b0000'0000'0011'100, 15, 1, 11),  Code(0b0000'0000'0011'011, 15, 1, 12),
	    Code(0b0000'0000'0011'010, 15, 1, 13),  Code(0b0000'0000'0011'001, 15, 1, 14),
	    Code(0b0000'0000'0001'0011, 16, 1, 15), Code(0b0000'0000'0001'0010, 16, 1, 16),
	    Code(0b0000'0000'0001'0001, 16, 1, 17), Code(0b0000'0000'0001'0000, 16, 1, 18),
	    Code(0b0000'0000'0001'0100, 16, 6, 3),  Code(0b0000'0000'0001'1010, 16, 11, 2),
	    Code(0b0000'0000'0001'1001, 16, 12, 2), Code(0b0000'0000'0001'1000, 16, 13, 2),
	    Code(0b0000'0000'0001'0111, 16, 14, 2), Code(0b0000'0000'0001'0110, 16, 15, 2),
	    Code(0b0000'0000'0001'0101, 16, 16, 2), Code(0b0000'0000'0001'1111, 16, 27, 1),
	    Code(0b0000'0000'0001'1110, 16, 28, 1), Code(0b0000'0000'0001'1101, 16, 29, 1),
	    Code(0b0000'0000'0001'1100, 16, 30, 1), Code(0b0000'0000'0001'1011, 16, 31, 1),
	};
}
