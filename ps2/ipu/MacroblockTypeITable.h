#pragma once

#include "ps2/ipu/VLCTable.h"

namespace IPU
{
	// macroblock_type in I pictures (table B.2); values are (length shl 16) OR the type flags.
	class CMacroblockTypeITable : public MPEG2::CVLCTable
	{
	public:
		static CMacroblockTypeITable& GetInstance();

	private:
		CMacroblockTypeITable();
	};
}
