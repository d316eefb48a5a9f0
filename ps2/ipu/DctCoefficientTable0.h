#pragma once

#include "ps2/ipu/DctCoefficientTable.h"

namespace MPEG2
{
	// Table zero (B.14): end of block is 10, run 0 level 1 is 11 but as a block's first coefficient.
	class CDctCoefficientTable0 : public CDctCoefficientTable
	{
	public:
		static CDctCoefficientTable0& GetInstance();

	private:
		CDctCoefficientTable0();
	};
}
