#pragma once

#include "ps2/ipu/VLCTable.h"

namespace IPU
{
	// macroblock_type in P pictures (table B.3); values are (length shl 16) OR the type flags.
	class CMacroblockTypePTable : public MPEG2::CVLCTable
	{
	public:
		static CMacroblockTypePTable& GetInstance();

	private:
		CMacroblockTypePTable();
	};
}
