#pragma once

#include <cstdint>

namespace IDCT
{
	// An 8 x 8 inverse DCT: 64 coefficients in, 64 samples out, row-major.
	class CInterface
	{
	public:
		virtual ~CInterface() = default;
		virtual void Transform(const int16_t* input, int16_t* output) = 0;
	};
}
