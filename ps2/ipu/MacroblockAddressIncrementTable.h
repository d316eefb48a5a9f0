#pragma once

#include "ps2/ipu/VLCTable.h"

namespace IPU
{
	// macroblock_address_increment (ISO/IEC 13818-2 table B.1) with MPEG-1's stuffing code as 34 and the escape as 35;
	// values are (length shl 16) OR increment.
	class CMacroblockAddressIncrementTable : public MPEG2::CVLCTable
	{
	public:
		static CMacroblockAddressIncrementTable& GetInstance();

	private:
		CMacroblockAddressIncrementTable();
	};
}
