/*
 * Checks nine variable-length code tables, each reached through its singleton, against
 * hand-written lists of bit strings and values. The lists feed one array of table cases, and two
 * tests walk it: one decodes each listed code from a bit stream and checks result and position,
 * the other compares the codes with each other and with the table's raw entries. Decoded results
 * come in two forms, plain or with the code length packed above the value, and the expected result
 * is built to match. Separate tests cover unmatched input and the identity of the singletons.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "tests/ps2/ipu/BitStringStream.h"
#include "ps2/ipu/CodedBlockPatternTable.h"
#include "ps2/ipu/DcSizeChrominanceTable.h"
#include "ps2/ipu/DcSizeLuminanceTable.h"
#include "ps2/ipu/DmVectorTable.h"
#include "ps2/ipu/MacroblockAddressIncrementTable.h"
#include "ps2/ipu/MacroblockTypeBTable.h"
#include "ps2/ipu/MacroblockTypeITable.h"
#include "ps2/ipu/MacroblockTypePTable.h"
#include "ps2/ipu/MotionCodeTable.h"

using TestSupport::CBitStringStream;

namespace
{
	// A row of an ISO/IEC 13818-2 Annex B table as printed there: the code
	// and the value it stands for.
	struct CODE
	{
		// Ones and zeros in reading order, first bit first. Spaces only group the digits and don't
		// count towards the length.
		const char* bits;
		// Signed because motion codes and dual prime vectors can be negative.
		int32_t value;
	};

	// Drops the grouping spaces, so the size of the result is the code's length in bits: "0001 1"
	// gives "00011", 5 bits and not 6. Other characters are copied unchecked.
	std::string Bits(const char* text)
	{
		std::string bits;
		for(const char* c = text; *c != 0; c++)
		{
			if(*c != ' ')
			{
				bits += *c;
			}
		}
		return bits;
	}

	// Macroblock type fields as in Table B.2-B.4: quant, motion forward,
	// motion backward, pattern, intra.
	int32_t Type(bool quant, bool forward, bool backward, bool pattern, bool intra)
	{
		// Each flag has its own bit, so the fields combine freely. Quant, forward and pattern
		// together give 0x10 + 0x08 + 0x02 = 0x1A, the value of the P code "0001 0".
		return (quant ? 0x10 : 0) | (forward ? 0x08 : 0) | (backward ? 0x04 : 0) | (pattern ? 0x02 : 0) |
		       (intra ? 0x01 : 0);
	}

	// B.1, then MPEG-1's stuffing and the escape.
	const std::vector<CODE> g_addressIncrement = {
	    {"1", 1},
	    {"011", 2},
	    {"010", 3},
	    {"0011", 4},
	    {"0010", 5},
	    {"0001 1", 6},
	    {"0001 0", 7},
	    {"0000 111", 8},
	    {"0000 110", 9},
	    {"0000 1011", 10},
	    {"0000 1010", 11},
	    {"0000 1001", 12},
	    {"0000 1000", 13},
	    {"0000 0111", 14},
	    {"0000 0110", 15},
	    {"0000 0101 11", 16},
	    {"0000 0101 10", 17},
	    {"0000 0101 01", 18},
	    {"0000 0101 00", 19},
	    {"0000 0100 11", 20},
	    {"0000 0100 10", 21},
	    {"0000 0100 011", 22},
	    {"0000 0100 010", 23},
	    {"0000 0100 001", 24},
	    {"0000 0100 000", 25},
	    {"0000 0011 111", 26},
	    {"0000 0011 110", 27},
	    {"0000 0011 101", 28},
	    {"0000 0011 100", 29},
	    {"0000 0011 011", 30},
	    {"0000 0011 010", 31},
	    {"0000 0011 001", 32},
	    {"0000 0011 000", 33},
	    {"0000 0001 111", 34},
	    {"0000 0001 000", 35},
	};

	const std::vector<CODE> g_typeI = {
	    {"1", Type(false, false, false, false, true)},
	    {"01", Type(true, false, false, false, true)},
	};

	const std::vector<CODE> g_typeP = {
	    {"1", Type(false, true, false, true, false)},       {"01", Type(false, false, false, true, false)},
	    {"001", Type(false, true, false, false, false)},    {"0001 1", Type(false, false, false, false, true)},
	    {"0001 0", Type(true, true, false, true, false)},   {"0000 1", Type(true, false, false, true, false)},
	    {"0000 01", Type(true, false, false, false, true)},
	};

	// In the first six rows the last bit of the code tells whether a pattern follows: "010" is
	// backward alone, "011" is backward with pattern. The longer codes don't keep to this.
	const std::vector<CODE> g_typeB = {
	    {"10", Type(false, true, true, false, false)},      {"11", Type(false, true, true, true, false)},
	    {"010", Type(false, false, true, false, false)},    {"011", Type(false, false, true, true, false)},
	    {"0010", Type(false, true, false, false, false)},   {"0011", Type(false, true, false, true, false)},
	    {"0001 1", Type(false, false, false, false, true)}, {"0001 0", Type(true, true, true, true, false)},
	    {"0000 11", Type(true, true, false, true, false)},  {"0000 10", Type(true, false, true, true, false)},
	    {"0000 01", Type(true, false, false, false, true)},
	};

	// B.9 in the standard's order, by pattern.
	const std::vector<CODE> g_codedBlockPattern = {
	    {"0000 0000 1", 0},  {"0101 1", 1},       {"0100 1", 2},       {"0011 01", 3},    {"1101", 4},
	    {"0010 111", 5},     {"0010 011", 6},     {"0001 1111", 7},    {"1100", 8},       {"0010 110", 9},
	    {"0010 010", 10},    {"0001 1110", 11},   {"1001 1", 12},      {"0001 1011", 13}, {"0001 0111", 14},
	    {"0001 0011", 15},   {"1011", 16},        {"0010 101", 17},    {"0010 001", 18},  {"0001 1101", 19},
	    {"1000 1", 20},      {"0001 1001", 21},   {"0001 0101", 22},   {"0001 0001", 23}, {"0011 11", 24},
	    {"0000 1111", 25},   {"0000 1101", 26},   {"0000 0001 1", 27}, {"0111 1", 28},    {"0000 1011", 29},
	    {"0000 0111", 30},   {"0000 0011 1", 31}, {"1010", 32},        {"0010 100", 33},  {"0010 000", 34},
	    {"0001 1100", 35},   {"0011 10", 36},     {"0000 1110", 37},   {"0000 1100", 38}, {"0000 0001 0", 39},
	    {"1000 0", 40},      {"0001 1000", 41},   {"0001 0100", 42},   {"0001 0000", 43}, {"0111 0", 44},
	    {"0000 1010", 45},   {"0000 0110", 46},   {"0000 0011 0", 47}, {"1001 0", 48},    {"0001 1010", 49},
	    {"0001 0110", 50},   {"0001 0010", 51},   {"0110 1", 52},      {"0000 1001", 53}, {"0000 0101", 54},
	    {"0000 0010 1", 55}, {"0110 0", 56},      {"0000 1000", 57},   {"0000 0100", 58}, {"0000 0010 0", 59},
	    {"111", 60},         {"0101 0", 61},      {"0100 0", 62},      {"0011 00", 63},
	};

	// B.10: the negative codes end in 1, their positive twins in 0.
	const std::vector<CODE> g_motionCode = {
	    {"0000 0011 001", -16},
	    {"0000 0011 011", -15},
	    {"0000 0011 101", -14},
	    {"0000 0011 111", -13},
	    {"0000 0100 001", -12},
	    {"0000 0100 011", -11},
	    {"0000 0100 11", -10},
	    {"0000 0101 01", -9},
	    {"0000 0101 11", -8},
	    {"0000 0111", -7},
	    {"0000 1001", -6},
	    {"0000 1011", -5},
	    {"0000 111", -4},
	    {"0001 1", -3},
	    {"0011", -2},
	    {"011", -1},
	    {"1", 0},
	    {"010", 1},
	    {"0010", 2},
	    {"0001 0", 3},
	    {"0000 110", 4},
	    {"0000 1010", 5},
	    {"0000 1000", 6},
	    {"0000 0110", 7},
	    {"0000 0101 10", 8},
	    {"0000 0101 00", 9},
	    {"0000 0100 10", 10},
	    {"0000 0100 010", 11},
	    {"0000 0100 000", 12},
	    {"0000 0011 110", 13},
	    {"0000 0011 100", 14},
	    {"0000 0011 010", 15},
	    {"0000 0011 000", 16},
	};

	const std::vector<CODE> g_dmVector = {
	    {"11", -1},
	    {"0", 0},
	    {"10", 1},
	};

	// Lengths don't rise with the size: 1 and 2 have the two-bit codes, while 0 takes three bits.
	const std::vector<CODE> g_dcSizeLuminance = {
	    {"100", 0},    {"00", 1},      {"01", 2},       {"101", 3},       {"110", 4},          {"1110", 5},
	    {"1111 0", 6}, {"1111 10", 7}, {"1111 110", 8}, {"1111 1110", 9}, {"1111 1111 0", 10}, {"1111 1111 1", 11},
	};

	const std::vector<CODE> g_dcSizeChrominance = {
	    {"00", 0},
	    {"01", 1},
	    {"10", 2},
	    {"110", 3},
	    {"1110", 4},
	    {"1111 0", 5},
	    {"1111 10", 6},
	    {"1111 110", 7},
	    {"1111 1110", 8},
	    {"1111 1111 0", 9},
	    {"1111 1111 10", 10},
	    {"1111 1111 11", 11},
	};

	struct TABLE_CASE
	{
		const char* name;
		// A function and not a reference, so the singleton is fetched when a test asks for it and
		// not while this array is being initialized.
		const MPEG2::CVLCTable& (*table)();
		const std::vector<CODE>* codes;
		// Value = (length shl 16) OR (value AND 0xFFFF).
		bool lengthInValue;
		// In bits, the length of the longest code. It is also how far the stream moves when
		// nothing matches.
		uint32_t maxLength;
	};

	// The lambdas spell out their return type because a deduced one would drop the reference and
	// return the table by value.
	const TABLE_CASE g_tables[] = {
	    {"B.1 address increment",
	     []() -> const MPEG2::CVLCTable& { return IPU::CMacroblockAddressIncrementTable::GetInstance(); },
	     &g_addressIncrement, true, 11},
	    {"B.2 type I", []() -> const MPEG2::CVLCTable& { return IPU::CMacroblockTypeITable::GetInstance(); }, &g_typeI,
	     true, 2},
	    {"B.3 type P", []() -> const MPEG2::CVLCTable& { return IPU::CMacroblockTypePTable::GetInstance(); }, &g_typeP,
	     true, 6},
	    {"B.4 type B", []() -> const MPEG2::CVLCTable& { return IPU::CMacroblockTypeBTable::GetInstance(); }, &g_typeB,
	     true, 6},
	    {"B.9 coded block pattern",
	     []() -> const MPEG2::CVLCTable& { return MPEG2::CCodedBlockPatternTable::GetInstance(); },
	     &g_codedBlockPattern, false, 9},
	    {"B.10 motion code", []() -> const MPEG2::CVLCTable& { return IPU::CMotionCodeTable::GetInstance(); },
	     &g_motionCode, true, 11},
	    {"B.11 dual prime", []() -> const MPEG2::CVLCTable& { return IPU::CDmVectorTable::GetInstance(); }, &g_dmVector,
	     true, 2},
	    {"B.12 luminance DC size",
	     []() -> const MPEG2::CVLCTable& { return MPEG2::CDcSizeLuminanceTable::GetInstance(); }, &g_dcSizeLuminance,
	     false, 9},
	    {"B.13 chrominance DC size",
	     []() -> const MPEG2::CVLCTable& { return MPEG2::CDcSizeChrominanceTable::GetInstance(); },
	     &g_dcSizeChrominance, false, 10},
	};

	// Builds what Decode should return for a row, in the form this table uses.
	uint32_t Expected(const TABLE_CASE& table, const CODE& code)
	{
		uint32_t length = static_cast<uint32_t>(Bits(code.bits).size());
		// The mask keeps a negative value's sign bits out of the length. Motion code "011" is -1
		// with length 3, so it becomes 0x30000 | 0xFFFF = 0x3FFFF; unmasked, the result would be
		// 0xFFFFFFFF and the length lost.
		return table.lengthInValue ? ((length << 16) | (static_cast<uint32_t>(code.value) & 0xFFFF))
		                           : static_cast<uint32_t>(code.value);
	}
}

TEST(VLCTableTest, EveryCodeDecodesToItsValue)
{
	for(const TABLE_CASE& table : g_tables)
	{
		SCOPED_TRACE(table.name);
		// An equal count catches an entry the list lacks, which decoding the listed codes alone
		// would not reveal.
		EXPECT_EQ(table.codes->size(), table.table().GetEntryCount());
		EXPECT_EQ(table.maxLength, table.table().GetMaxLength());
		for(const CODE& code : *table.codes)
		{
			SCOPED_TRACE(code.bits);
			// A code, then bits of another one that must stay unread.
			CBitStringStream stream(std::string(code.bits) + " 1010 1010 1010 1010");
			EXPECT_EQ(Expected(table, code), table.table().Decode(stream));
			// The position counts bits without the spaces, so it is compared with the stripped
			// text.
			EXPECT_EQ(Bits(code.bits).size(), stream.GetPosition());
		}
	}
}

TEST(VLCTableTest, TablesArePrefixFree)
{
	for(const TABLE_CASE& table : g_tables)
	{
		SCOPED_TRACE(table.name);
		std::set<std::string> seen;
		for(const CODE& first : *table.codes)
		{
			std::string a = Bits(first.bits);
			// Insertion fails on a duplicate, so two rows with the same code are reported here.
			// The set is kept for the entry check below.
			EXPECT_TRUE(seen.insert(a).second) << a;
			for(const CODE& second : *table.codes)
			{
				std::string b = Bits(second.bits);
				// Compares addresses and not texts, so a row skips only itself. Both orders of a
				// pair are visited, which matters because being a prefix works one way.
				if(&first != &second)
				{
					// Compares a with the start of b, cut to b's own length. A shorter b therefore
					// can't match, while "01" against "011" would give 0 and fail.
					EXPECT_NE(0u, b.compare(0, a.size(), a)) << a << " is a prefix of " << b;
				}
			}
		}
		// The table holds exactly these codes: each of its entries is one
		// of them, bit for bit.
		const MPEG2::CVLCTable& vlc = table.table();
		for(uint32_t i = 0; i < vlc.GetEntryCount(); i++)
		{
			const MPEG2::CVLCTable::ENTRY& entry = vlc.GetEntries()[i];
			std::string bits;
			// Runs from length - 1 down to 0, highest bit first. Starting from the length keeps
			// leading zeros: code 3 with length 3 gives "011", not "11".
			for(uint32_t bit = entry.length; bit-- > 0;)
			{
				bits += ((entry.code >> bit) & 1) ? '1' : '0';
			}
			EXPECT_EQ(1u, seen.count(bits)) << bits;
		}
	}
}

TEST(VLCTableTest, EdgeCases)
{
	struct EDGE_CASE
	{
		const MPEG2::CVLCTable& table;
		const char* bits;
		// The raw result, with the length included where the table packs it. Motion code "1" means
		// 0 but returns 0x10000, which keeps it distinct from the plain 0 of a failed match.
		uint32_t value;
		size_t consumed;
	};
	// For coded block patterns, 0 after 9 bits is the result both of the valid code "0000 0000 1"
	// and of no match, so value and position can't tell these apart.
	const EDGE_CASE cases[] = {
	    {MPEG2::CCodedBlockPatternTable::GetInstance(), "111", 60, 3},
	    {MPEG2::CCodedBlockPatternTable::GetInstance(), "0000 0000 1", 0, 9},
	    {IPU::CMotionCodeTable::GetInstance(), "011", 0x3FFFF, 3},
	    {IPU::CMotionCodeTable::GetInstance(), "1", 0x10000, 1},
	    {MPEG2::CDcSizeLuminanceTable::GetInstance(), "100", 0, 3},
	    {MPEG2::CDcSizeLuminanceTable::GetInstance(), "1111 1111 1", 11, 9},
	    {MPEG2::CDcSizeChrominanceTable::GetInstance(), "1111 1111 11", 11, 10},
	    // No code: 0, after the maximum length.
	    {MPEG2::CCodedBlockPatternTable::GetInstance(), "0000 0000 0111", 0, 9},
	    {IPU::CMacroblockAddressIncrementTable::GetInstance(), "0000 0000 0001", 0, 11},
	    {IPU::CMacroblockTypeITable::GetInstance(), "0011", 0, 2},
	};
	for(const EDGE_CASE& edge : cases)
	{
		SCOPED_TRACE(edge.bits);
		CBitStringStream stream(edge.bits);
		EXPECT_EQ(edge.value, edge.table.Decode(stream));
		EXPECT_EQ(edge.consumed, stream.GetPosition());
	}
}

TEST(VLCTableTest, SingletonsAreMadeOnce)
{
	// Compares the addresses from two calls, since equal contents would not prove that both return
	// the same object.
	EXPECT_EQ(&IPU::CMotionCodeTable::GetInstance(), &IPU::CMotionCodeTable::GetInstance());
	EXPECT_EQ(&MPEG2::CCodedBlockPatternTable::GetInstance(), &MPEG2::CCodedBlockPatternTable::GetInstance());
}
