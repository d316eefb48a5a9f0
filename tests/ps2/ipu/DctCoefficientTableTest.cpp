/*
 * Checks two coefficient decoders against transcribed code lists and an inverse DCT against its
 * formula. Tables() pairs each decoder with its expected codes and end-of-block code, and the
 * table-wide tests walk those pairs. Each decoding case gets a fresh CBitStringStream, so the
 * position afterwards is exactly what the decoder consumed. The transform tests go from blocks
 * with results worked out by hand to pseudo-random ones compared with a double-precision
 * reference.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include <string>
#include <vector>
#include "tests/ps2/ipu/BitStringStream.h"
#include "ps2/ipu/DctCoefficientTable0.h"
#include "ps2/ipu/DctCoefficientTable1.h"
#include "ps2/ipu/IdctIeee1180.h"

using TestSupport::CBitStringStream;

namespace
{
	// A row of table B.14 or B.15 as printed: the code with its sign bit s,
	// run and level. The escape has run -1.
	struct COEFFICIENT_CODE
	{
		// Spaces only group the digits. The s is a placeholder that WithSign fills in and Bits
		// drops; the escape row has none.
		const char* bits;
		int run;
		int level;
	};

	// Cannot clash with a real run, since those in the tables go from 0 to 31.
	const int ESCAPE = -1;

	// Keeps the digits alone, so "0010 1 s" becomes "00101", length 5. Once WithSign has replaced
	// the s, the sign counts as a digit too.
	std::string Bits(const char* text)
	{
		std::string bits;
		for(const char* c = text; *c != 0; c++)
		{
			if(*c == '0' || *c == '1')
			{
				bits += *c;
			}
		}
		return bits;
	}

	// B.14 without its end of block (10) and its first-coefficient row (1s).
	const std::vector<COEFFICIENT_CODE> g_tableZero = {
	    {"11 s", 0, 1},
	    {"011 s", 1, 1},
	    {"0100 s", 0, 2},
	    {"0101 s", 2, 1},
	    {"0010 1 s", 0, 3},
	    {"0011 1 s", 3, 1},
	    {"0011 0 s", 4, 1},
	    {"0001 10 s", 1, 2},
	    {"0001 11 s", 5, 1},
	    {"0001 01 s", 6, 1},
	    {"0001 00 s", 7, 1},
	    {"0000 110 s", 0, 4},
	    {"0000 100 s", 2, 2},
	    {"0000 111 s", 8, 1},
	    {"0000 101 s", 9, 1},
	    {"0000 01", ESCAPE, 0},
	    {"0010 0110 s", 0, 5},
	    {"0010 0001 s", 0, 6},
	    {"0010 0101 s", 1, 3},
	    {"0010 0100 s", 3, 2},
	    {"0010 0111 s", 10, 1},
	    {"0010 0011 s", 11, 1},
	    {"0010 0010 s", 12, 1},
	    {"0010 0000 s", 13, 1},
	    {"0000 0010 10 s", 0, 7},
	    {"0000 0011 00 s", 1, 4},
	    {"0000 0010 11 s", 2, 3},
	    {"0000 0011 11 s", 4, 2},
	    {"0000 0010 01 s", 5, 2},
	    {"0000 0011 10 s", 14, 1},
	    {"0000 0011 01 s", 15, 1},
	    {"0000 0010 00 s", 16, 1},
	    {"0000 0001 1101 s", 0, 8},
	    {"0000 0001 1000 s", 0, 9},
	    {"0000 0001 0011 s", 0, 10},
	    {"0000 0001 0000 s", 0, 11},
	    {"0000 0001 1011 s", 1, 5},
	    {"0000 0001 0100 s", 2, 4},
	    {"0000 0001 1100 s", 3, 3},
	    {"0000 0001 0010 s", 4, 3},
	    {"0000 0001 1110 s", 6, 2},
	    {"0000 0001 0101 s", 7, 2},
	    {"0000 0001 0001 s", 8, 2},
	    {"0000 0001 1111 s", 17, 1},
	    {"0000 0001 1010 s", 18, 1},
	    {"0000 0001 1001 s", 19, 1},
	    {"0000 0001 0111 s", 20, 1},
	    {"0000 0001 0110 s", 21, 1},
	    {"0000 0000 1101 0 s", 0, 12},
	    {"0000 0000 1100 1 s", 0, 13},
	    {"0000 0000 1100 0 s", 0, 14},
	    {"0000 0000 1011 1 s", 0, 15},
	    {"0000 0000 1011 0 s", 1, 6},
	    {"0000 0000 1010 1 s", 1, 7},
	    {"0000 0000 1010 0 s", 2, 5},
	    {"0000 0000 1001 1 s", 3, 4},
	    {"0000 0000 1001 0 s", 5, 3},
	    {"0000 0000 1000 1 s", 9, 2},
	    {"0000 0000 1000 0 s", 10, 2},
	    {"0000 0000 1111 1 s", 22, 1},
	    {"0000 0000 1111 0 s", 23, 1},
	    {"0000 0000 1110 1 s", 24, 1},
	    {"0000 0000 1110 0 s", 25, 1},
	    {"0000 0000 1101 1 s", 26, 1},
	    {"0000 0000 0111 11 s", 0, 16},
	    {"0000 0000 0111 10 s", 0, 17},
	    {"0000 0000 0111 01 s", 0, 18},
	    {"0000 0000 0111 00 s", 0, 19},
	    {"0000 0000 0110 11 s", 0, 20},
	    {"0000 0000 0110 10 s", 0, 21},
	    {"0000 0000 0110 01 s", 0, 22},
	    {"0000 0000 0110 00 s", 0, 23},
	    {"0000 0000 0101 11 s", 0, 24},
	    {"0000 0000 0101 10 s", 0, 25},
	    {"0000 0000 0101 01 s", 0, 26},
	    {"0000 0000 0101 00 s", 0, 27},
	    {"0000 0000 0100 11 s", 0, 28},
	    {"0000 0000 0100 10 s", 0, 29},
	    {"0000 0000 0100 01 s", 0, 30},
	    {"0000 0000 0100 00 s", 0, 31},
	    {"0000 0000 0011 000 s", 0, 32},
	    {"0000 0000 0010 111 s", 0, 33},
	    {"0000 0000 0010 110 s", 0, 34},
	    {"0000 0000 0010 101 s", 0, 35},
	    {"0000 0000 0010 100 s", 0, 36},
	    {"0000 0000 0010 011 s", 0, 37},
	    {"0000 0000 0010 010 s", 0, 38},
	    {"0000 0000 0010 001 s", 0, 39},
	    {"0000 0000 0010 000 s", 0, 40},
	    {"0000 0000 0011 111 s", 1, 8},
	    {"0000 0000 0011 110 s", 1, 9},
	    {"0000 0000 0011 101 s", 1, 10},
	    {"0000 0000 0011 100 s", 1, 11},
	    {"0000 0000 0011 011 s", 1, 12},
	    {"0000 0000 0011 010 s", 1, 13},
	    {"0000 0000 0011 001 s", 1, 14},
	    {"0000 0000 0001 0011 s", 1, 15},
	    {"0000 0000 0001 0010 s", 1, 16},
	    {"0000 0000 0001 0001 s", 1, 17},
	    {"0000 0000 0001 0000 s", 1, 18},
	    {"0000 0000 0001 0100 s", 6, 3},
	    {"0000 0000 0001 1010 s", 11, 2},
	    {"0000 0000 0001 1001 s", 12, 2},
	    {"0000 0000 0001 1000 s", 13, 2},
	    {"0000 0000 0001 0111 s", 14, 2},
	    {"0000 0000 0001 0110 s", 15, 2},
	    {"0000 0000 0001 0101 s", 16, 2},
	    {"0000 0000 0001 1111 s", 27, 1},
	    {"0000 0000 0001 1110 s", 28, 1},
	    {"0000 0000 0001 1101 s", 29, 1},
	    {"0000 0000 0001 1100 s", 30, 1},
	    {"0000 0000 0001 1011 s", 31, 1},
	};

	// B.15 without its end of block (0110). From 12 bits on its codes are
	// table zero's, less those of the pairs that have shorter codes here.
	std::vector<COEFFICIENT_CODE> TableOne()
	{
		// The 42 codes that are table one's own, escape included. The loop below adds 70 from
		// table zero, which makes the 112 that the test expects.
		std::vector<COEFFICIENT_CODE> codes = {
		    {"10 s", 0, 1},          {"010 s", 1, 1},          {"110 s", 0, 2},          {"0010 1 s", 2, 1},
		    {"0111 s", 0, 3},        {"0011 1 s", 3, 1},       {"0001 10 s", 4, 1},      {"0011 0 s", 1, 2},
		    {"0001 11 s", 5, 1},     {"0000 110 s", 6, 1},     {"0000 100 s", 7, 1},     {"1110 0 s", 0, 4},
		    {"0000 111 s", 2, 2},    {"0000 101 s", 8, 1},     {"1111 000 s", 9, 1},     {"0000 01", ESCAPE, 0},
		    {"1110 1 s", 0, 5},      {"0001 01 s", 0, 6},      {"1111 001 s", 1, 3},     {"0010 0110 s", 3, 2},
		    {"1111 010 s", 10, 1},   {"0010 0001 s", 11, 1},   {"0010 0101 s", 12, 1},   {"0010 0100 s", 13, 1},
		    {"0001 00 s", 0, 7},     {"0010 0111 s", 1, 4},    {"1111 1100 s", 2, 3},    {"1111 1101 s", 4, 2},
		    {"0000 0010 0 s", 5, 2}, {"0000 0010 1 s", 14, 1}, {"0000 0011 1 s", 15, 1}, {"0000 0011 01 s", 16, 1},
		    {"1111 011 s", 0, 8},    {"1111 100 s", 0, 9},     {"0010 0011 s", 0, 10},   {"0010 0010 s", 0, 11},
		    {"0010 0000 s", 1, 5},   {"0000 0011 00 s", 2, 4}, {"1111 1010 s", 0, 12},   {"1111 1011 s", 0, 13},
		    {"1111 1110 s", 0, 14},  {"1111 1111 s", 0, 15},
		};
		for(const COEFFICIENT_CODE& code : g_tableZero)
		{
			bool moved = false;
			for(const COEFFICIENT_CODE& shorter : codes)
			{
				// Pairs are matched by run and level, not by bits. Run 0 level 8 is 0000 0001 1101
				// in table zero but 1111 011 here, so the long form is dropped; run 0 level 16 is
				// not listed above and carries over.
				moved = moved || (shorter.run == code.run && shorter.level == code.level);
			}
			// The length leaves out the sign bit. Appending must wait until the inner loop has
			// ended, because push_back can invalidate that loop's iterators.
			if(Bits(code.bits).size() >= 12 && !moved)
			{
				codes.push_back(code);
			}
		}
		return codes;
	}

	struct TABLE_CASE
	{
		const char* name;
		// Held through the base type so that one loop can test both decoders, and by reference, so
		// the decoder must outlive the case.
		const MPEG2::CDctCoefficientTable& table;
		std::vector<COEFFICIENT_CODE> codes;
		const char* endOfBlock;
	};

	std::vector<TABLE_CASE> Tables()
	{
		return {
		    {"B.14", MPEG2::CDctCoefficientTable0::GetInstance(), g_tableZero, "10"},
		    {"B.15", MPEG2::CDctCoefficientTable1::GetInstance(), TableOne(), "0110"},
		};
	}

	// Sign '1' means a negative level: "011 s" becomes "011 1". Text without an s comes back
	// unchanged.
	std::string WithSign(const char* bits, char sign)
	{
		std::string text(bits);
		size_t position = text.find('s');
		if(position != std::string::npos)
		{
			text[position] = sign;
		}
		return text;
	}
}

TEST(DctCoefficientTableTest, EveryCodeDecodesToItsPairWithEitherSign)
{
	for(const TABLE_CASE& table : Tables())
	{
		SCOPED_TRACE(table.name);
		// The escape row is included in the 112 and the end of block is not. The maximum of 16
		// leaves out the sign, as in 0000 0000 0001 0011.
		EXPECT_EQ(112u, table.codes.size());
		EXPECT_EQ(112u, table.table.GetEntryCount());
		EXPECT_EQ(16u, table.table.GetMaxLength());
		for(const COEFFICIENT_CODE& code : table.codes)
		{
			// An escape carries its run and level in the bits that follow, so it has no fixed pair
			// to compare; FirstCoefficientAndEscapes covers it.
			if(code.run == ESCAPE)
			{
				continue;
			}
			for(char sign : {'0', '1'})
			{
				std::string bits = WithSign(code.bits, sign);
				SCOPED_TRACE(bits);
				// The tail puts real bits after the code, so a decoder may peek beyond a short
				// one. The position check below shows that it consumed none of them.
				CBitStringStream stream(bits + " 1111 0000 1111 0000");
				// No row has a run or level of 99, so an output left unwritten shows up as a
				// mismatch.
				uint32_t run = 99;
				int32_t level = 99;
				table.table.GetRunLevelPair(stream, run, level, true);
				EXPECT_EQ(static_cast<uint32_t>(code.run), run);
				EXPECT_EQ((sign == '1') ? -code.level : code.level, level);
				// The sign bit is consumed as well: "011 1" must move the stream by 4.
				EXPECT_EQ(Bits(bits.c_str()).size(), stream.GetPosition());
			}
		}
	}
}

TEST(DctCoefficientTableTest, TablesArePrefixFreeWithTheirEndOfBlock)
{
	for(const TABLE_CASE& table : Tables())
	{
		SCOPED_TRACE(table.name);
		// The end of block competes with the codes for the same bits, so it has to take part in
		// the comparison.
		std::vector<std::string> codes = {table.endOfBlock};
		for(const COEFFICIENT_CODE& code : table.codes)
		{
			codes.push_back(Bits(code.bits));
		}
		for(size_t a = 0; a < codes.size(); a++)
		{
			// Both orders of a pair are needed, since being a prefix works in one direction only.
			// Comparing indexes rather than texts means that a code listed twice also fails.
			for(size_t b = 0; b < codes.size(); b++)
			{
				if(a != b)
				{
					// compare gives 0 when codes[b] starts with codes[a]. If codes[b] is the
					// shorter one, the range stops at its end and the unequal lengths give a
					// nonzero result.
					EXPECT_NE(0, codes[b].compare(0, codes[a].size(), codes[a]))
					    << codes[a] << " is a prefix of " << codes[b];
				}
			}
		}
	}
}

TEST(DctCoefficientTableTest, EndOfBlock)
{
	const auto& zero = MPEG2::CDctCoefficientTable0::GetInstance();
	const auto& one = MPEG2::CDctCoefficientTable1::GetInstance();
	struct EOB_CASE
	{
		const MPEG2::CDctCoefficientTable& table;
		const char* bits;
		bool endOfBlock;
		size_t skipped;
	};
	// The same bits mean different things in each table. 10 ends a block in table zero but begins
	// run 0 level 1 in table one, while 0110 ends a block in table one and is run 1 level 1,
	// positive, in table zero.
	const EOB_CASE cases[] = {
	    {zero, "10 11", true, 2},  {zero, "11 0", false, 0}, {zero, "0110", false, 0},
	    {one, "0110 10", true, 4}, {one, "10", false, 0},    {one, "0111", false, 0},
	};
	for(const EOB_CASE& eob : cases)
	{
		SCOPED_TRACE(eob.bits);
		CBitStringStream stream(eob.bits);
		EXPECT_EQ(eob.endOfBlock, eob.table.IsEndOfBlock(stream));
		// The check may only peek. If it consumed bits, a coefficient that follows a negative
		// answer would be decoded from the wrong place.
		EXPECT_EQ(0u, stream.GetPosition());
		// Skipping is tried only where the code is present; it must then move by the code's full
		// length, 2 or 4 bits.
		if(eob.endOfBlock)
		{
			eob.table.SkipEndOfBlock(stream);
			EXPECT_EQ(eob.skipped, stream.GetPosition());
		}
	}
}

TEST(DctCoefficientTableTest, FirstCoefficientAndEscapes)
{
	const auto& zero = MPEG2::CDctCoefficientTable0::GetInstance();
	struct PAIR_CASE
	{
		const char* bits;
		// Selects GetRunLevelPairDc. The caller has to know which coefficient it is at, because "1
		// 0" as a first coefficient has the same bits as table zero's end of block.
		bool first;
		bool mpeg2;
		uint32_t run;
		int32_t level;
		size_t consumed;
	};
	// An MPEG-2 escape takes 6 + 6 + 12 = 24 bits, and 1000 0000 0001 is 2049 - 4096 = -2047. An
	// MPEG-1 escape takes 20 bits, or 28 with a second byte. After a first byte of 0 the second is
	// the level itself, 128 to 255; after 1000 0000 it is the level plus 256, so 0111 1111 gives
	// 127 - 256 = -129.
	const PAIR_CASE cases[] = {
	    // 11 then a sign bit 1.
	    {"11 1", false, true, 0, -1, 3},
	    // A block's first coefficient: 1s.
	    {"1 0", true, true, 0, 1, 2},
	    {"1 1", true, true, 0, -1, 2},
	    // Otherwise the first coefficient is any other code.
	    {"011 0", true, true, 1, 1, 4},
	    // MPEG-2: 6-bit run, 12-bit two's complement level.
	    {"0000 01 000011 1111 1111 1111", false, true, 3, -1, 24},
	    {"0000 01 111111 0111 1111 1111", false, true, 63, 2047, 24},
	    {"0000 01 000000 1000 0000 0001", false, true, 0, -2047, 24},
	    // MPEG-1: a signed byte, 0 and -128 with a second byte.
	    {"0000 01 000001 0111 1111", false, false, 1, 127, 20},
	    {"0000 01 000001 1000 0001", false, false, 1, -127, 20},
	    {"0000 01 000010 0000 0000 1000 0000", false, false, 2, 128, 28},
	    {"0000 01 000010 0000 0000 1111 1111", false, false, 2, 255, 28},
	    {"0000 01 000010 1000 0000 0000 0001", false, false, 2, -255, 28},
	    {"0000 01 000010 1000 0000 0111 1111", false, false, 2, -129, 28},
	};
	for(const PAIR_CASE& pair : cases)
	{
		SCOPED_TRACE(pair.bits);
		CBitStringStream stream(pair.bits);
		uint32_t run = 99;
		int32_t level = 99;
		if(pair.first)
		{
			zero.GetRunLevelPairDc(stream, run, level, pair.mpeg2);
		}
		else
		{
			zero.GetRunLevelPair(stream, run, level, pair.mpeg2);
		}
		EXPECT_EQ(pair.run, run);
		EXPECT_EQ(pair.level, level);
		EXPECT_EQ(pair.consumed, stream.GetPosition());
	}
}

TEST(IdctTest, DcOnlyBlocksAreFlat)
{
	struct DC_CASE
	{
		int16_t dc;
		int16_t sample;
	};
	// F[0][0] / 8 rounded: sqrt(0.125) twice.
	const DC_CASE cases[] = {{8, 1}, {47, 6}, {-8, -1}, {0, 0}, {2040, 255}, {-2048, -256}, {13, 2}, {-13, -2}};
	// 47 / 8 = 5.875 gives 6, and -13 / 8 = -1.625 gives -2. No case lands on an exact half, so
	// these values do not settle which way a tie rounds.
	for(const DC_CASE& dc : cases)
	{
		SCOPED_TRACE(dc.dc);
		int16_t input[64] = {};
		input[0] = dc.dc;
		// Left uninitialised, so Transform has to write all 64 samples.
		int16_t output[64];
		IDCT::CIEEE1180::GetInstance().Transform(input, output);
		for(int16_t sample : output)
		{
			EXPECT_EQ(dc.sample, sample);
		}
	}
}

TEST(IdctTest, FirstHorizontalFrequency)
{
	// F[0][1] = 16: out[y][x] = round(sqrt(0.125) * 0.5 * cos((2x + 1) pi / 16) * 16), the same on every row.
	int16_t input[64] = {};
	// Index v * 8 + u with v = 0 and u = 1. A transform that swapped rows and columns would vary
	// down the block instead of across it and fail here.
	input[1] = 16;
	int16_t output[64];
	IDCT::CIEEE1180::GetInstance().Transform(input, output);
	// 2.828 cos(pi/16) = 2.77, cos(3pi/16) = 2.35, cos(5pi/16) = 1.57, cos(7pi/16) = 0.55.
	const int16_t row[8] = {3, 2, 2, 1, -1, -2, -2, -3};
	// The cosine changes sign past the middle of the row, so samples 4 to 7 mirror samples 3 to 0
	// with the opposite sign.
	for(int y = 0; y < 8; y++)
	{
		for(int x = 0; x < 8; x++)
		{
			EXPECT_EQ(row[x], output[y * 8 + x]) << y << ", " << x;
		}
	}
}

TEST(IdctTest, MatchesTheSeparableFormulaOnSparseAndFullBlocks)
{
	// out[y][x] = floor(sum over v, u of c(v) cos((2y + 1) v pi / 16) c(u) cos((2x + 1) u pi / 16) F[v][u] + 0.5),
	// summed as the rows first, in double precision.
	const double pi = 3.14159265358979323846;
	// One factor of the basis with its scale included: c(0, x) is 0.354 at every position, and
	// c(1, 0) is 0.5 * cos(pi / 16) = 0.490.
	auto c = [&](int frequency, int position)
	{ return ((frequency == 0) ? sqrt(0.125) : 0.5) * cos((2 * position + 1) * frequency * pi / 16.0); };
	// The fixed seed gives the same blocks on every run, so a failing trial number can be
	// reproduced.
	uint32_t seed = 12345;
	// A linear congruential generator that relies on unsigned wraparound. It returns bits 16 to
	// 30, a value from 0 to 32767, because the low bits of such a generator repeat quickly.
	auto next = [&]()
	{
		seed = seed * 1103515245 + 12345;
		return (seed >> 16) & 0x7FFF;
	};
	for(int trial = 0; trial < 200; trial++)
	{
		int16_t input[64] = {};
		// From one coefficient in eight to all of them, within -2048..2047.
		int density = 1 + trial % 8;
		for(int i = 0; i < 64; i++)
		{
			// Density runs from 1 to 8, with 25 trials each. At 1 only a draw of 0 passes; at 8
			// every draw does, though the coefficient drawn next may itself be 0.
			if(static_cast<int>(next() % 8) < density)
			{
				// The cast to int makes the subtraction signed: a draw of 5 gives -2043.
				input[i] = static_cast<int16_t>(static_cast<int>(next() % 4096) - 2048);
			}
		}
		int16_t output[64];
		IDCT::CIEEE1180::GetInstance().Transform(input, output);
		for(int y = 0; y < 8; y++)
		{
			for(int x = 0; x < 8; x++)
			{
				double sum = 0;
				for(int v = 0; v < 8; v++)
				{
					double row = 0;
					for(int u = 0; u < 8; u++)
					{
						row += input[v * 8 + u] * c(u, x);
					}
					// Adding in another order could change the last bits of the double and, close
					// to a half, the rounded sample.
					sum += c(v, y) * row;
				}
				// The match must be exact, with halves rounded up: -1.5 gives -1. Nothing is
				// clamped to a pixel range, so Transform must return the full value. The basis is
				// orthonormal, which limits the sum to 8 * 2048 = 16384 in magnitude, within
				// int16_t. ASSERT_EQ ends the test at the first mismatch instead of reporting up
				// to 12800.
				ASSERT_EQ(static_cast<int16_t>(floor(sum + 0.5)), output[y * 8 + x]) << trial << ": " << y << ", " << x;
			}
		}
	}
}
