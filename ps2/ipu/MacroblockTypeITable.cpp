#include "ps2/ipu/MacroblockTypeITable.h"
#include "ps2/ipu/MacroblockTypeFlags.h"

using namespace IPU;

namespace
{
	constexpr MPEG2::CVLCTable::ENTRY Code(uint32_t code, uint32_t length, uint32_t flags)
	{
		// Code 0b01 of length 2 with quant (0x10) and intra (1) gives 0x20011.
		return {code, length, (length << 16) | flags};
	}

	const MPEG2::CVLCTable::ENTRY g_entries[] = {
	    Code(0b1, 1, MACROBLOCK_INTRA),
	    Code(0b01, 2, MACROBLOCK_QUANT | MACROBLOCK_INTRA),
	};
}

CMacroblockTypeITable::CMacroblockTypeITable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 2)
{
}

CMacroblockTypeITable& CMacroblockTypeITable::GetInstance()
{
	static CMacroblockTypeITable instance;
	return instance;
}
