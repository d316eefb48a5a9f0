#pragma once

#include "ps2/ipu/VLCTable.h"

namespace IPU
{
	// motion_code (table B.10); values are (length shl 16) OR the code's low 16 bits.
	class CMotionCodeTable : public MPEG2::CVLCTable
	{
	public:
		static CMotionCodeTable& GetInstance();

	private:
		CMotionCodeTable();
	};
}
