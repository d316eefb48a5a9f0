#pragma once

#include "ps2/ipu/IdctInterface.h"

namespace IDCT
{
	// The separable inverse DCT in double precision, rounded once at the
	// end: the reference IEEE 1180 measures others against.
	class CIEEE1180 : public CInterface
	{
	public:
		CIEEE1180();

		// Samples are rounded to the nearest integer, not clamped.
		void Transform(const int16_t* input, int16_t* output) override;

		static CIEEE1180& GetInstance();

	private:
		// m_c[u][x] = c(u) cos((2x + 1) u pi / 16).
		double m_c[8][8];
	};
}
