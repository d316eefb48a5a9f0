#pragma once

#include "ps2/ipu/VLCTable.h"

namespace IPU
{
	// dmvector (table B.11); values are (length shl 16) OR the vector's low 16 bits.
	class CDmVectorTable : public MPEG2::CVLCTable
	{
	public:
		static CDmVectorTable& GetInstance();

	private:
		CDmVectorTable();
	};
}
