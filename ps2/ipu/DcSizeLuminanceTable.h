/*
 * Offers one shared table, reached through GetInstance because the constructor is private.
 */
#pragma once

#include "ps2/ipu/VLCTable.h"

namespace MPEG2
{
	// dct_dc_size_luminance (table B.12).
	class CDcSizeLuminanceTable : public MPEG2::CVLCTable
	{
	public:
		static CDcSizeLuminanceTable& GetInstance();

	private:
		CDcSizeLuminanceTable();
	};
}
