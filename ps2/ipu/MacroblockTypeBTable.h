#pragma once

#include "ps2/ipu/VLCTable.h"

namespace IPU
{
	// macroblock_type in B pictures (table B.4); values are (length shl 16) OR the type flags.
	class CMacroblockTypeBTable : public MPEG2::CVLCTable
	{
	public:
		static CMacroblockTypeBTable& GetInstance();

	private:
		CMacroblockTypeBTable();
	};
}
