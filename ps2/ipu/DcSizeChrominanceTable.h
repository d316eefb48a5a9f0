/*
 * Offers one shared table, reached through GetInstance because the constructor is private.
 */
#pragma once

#include "ps2/ipu/VLCTable.h"

namespace MPEG2
{
	// dct_dc_size_chrominance (table B.13).
	class CDcSizeChrominanceTable : public MPEG2::CVLCTable
	{
	public:
		static CDcSizeChrominanceTable& GetInstance();

	private:
		CDcSizeChrominanceTable();
	};
}
