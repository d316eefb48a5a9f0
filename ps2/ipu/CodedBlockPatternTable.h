#pragma once

#include "ps2/ipu/VLCTable.h"

namespace MPEG2
{
	// coded_block_pattern (table B.9), the 4:2:0 codes with 0000 0000 1 for pattern 0.
	class CCodedBlockPatternTable : public MPEG2::CVLCTable
	{
	public:
		static CCodedBlockPatternTable& GetInstance();

	private:
		CCodedBlockPatternTable();
	};
}
