/*
 * Supplies the chrominance DC size codes, each as code, length and size, to the shared CVLCTable
 * decoder through one instance built on first use.
 */
#include "ps2/ipu/DcSizeChrominanceTable.h"

using namespace MPEG2;

namespace
{
	const CVLCTable::ENTRY g_entries[] = {
	    {0b00, 2, 0},
	    {0b01, 2, 1},
	    {0b10, 2, 2},
	    {0b110, 3, 3},
	    {0b1110, 4, 4},
	    {0b1111'0, 5, 5},
	    {0b1111'10, 6, 6},
	    {0b1111'110, 7, 7},
	    {0b1111'1110, 8, 8},
	    {0b1111'1111'0, 9, 9},
	    {0b1111'1111'10, 10, 10},
	    {0b1111'1111'11, 10, 11},
	};
}

// The last argument is the longest code's length, 10 bits.
CDcSizeChrominanceTable::CDcSizeChrominanceTable()
    : CVLCTable(g_entries, sizeof(g_entries) / sizeof(g_entries[0]), 10)
{
}

CDcSizeChrominanceTable& CDcSizeChrominanceTable::GetInstance()
{
	static CDcSizeChrominanceTable instance;
	return instance;
}
