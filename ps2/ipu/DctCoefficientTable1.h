#pragma once

#include "ps2/ipu/DctCoefficientTable.h"

namespace MPEG2
{
	// Table one (B.15), for intra blocks when the intra VLC format asks for it: end of block is 0110.
	class CDctCoefficientTable1 : public CDctCoefficientTable
	{
	public:
		static CDctCoefficientTable1& GetInstance();

	private:
		CDctCoefficientTable1();
	};
}
