/*
 * Supplies the luminance DC size codes, each as code, length and size, to the shared CVLCTable
 * decoder through one instance built on first use.
 */
#include "ps2/ipu/DcSizeLuminanceTable.h"

using namespace MPEG2;

namespace
{
	const CVLCTable::ENTRY g_entries[] = {
	    {0b00, 2, 1},       {0b01, 2, 2},        {0b100, 3, 0},          {0b101, 3, 3},
	    {0b110, 3, 4},      {0b1110, 4, 5},      {0b1111'0, 5, 6},       {0b1111'10, 6, 7},
	    {0b1111'110, 7, 8}, {0b1111'1110, 8, 9}, {0b1111'1111'0, 9, 10}, {0b1111'1111'1, 9, 11},
	};
}

// The longest code here has 9 bits.
CDcSizeLuminanceTable::CDcSizeLuminanceTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 9)
{
}

CDcSizeLuminanceTable& CDcSizeLuminanceTable::GetInstance()
{
	static CDcSizeLuminanceTable instance;
	return instance;
}
