#include "ps2/ipu/IdctIeee1180.h"
#include <cmath>

using namespace IDCT;

CIEEE1180::CIEEE1180()
{
	const double pi = 3.14159265358979323846;
	for(int u = 0; u < 8; u++)
	{
		double scale = (u == 0) ? sqrt(0.125) : 0.5;
		for(int x = 0; x < 8; x++)
		{
			m_c[u][x] = scale * cos((2 * x + 1) * u * pi / 16.0);
		}
	}
}

CIEEE1180& CIEEE1180::GetInstance()
{
	static CIEEE1180 instance;
	return instance;
}

void CIEEE1180::Transform(const int16_t* input, int16_t* output)
{
	// Rows first (over u), then columns (over v). Zero coefficients and
	// rows of them add nothing but zeros, which change no sum, so they are
	// left out: most of a block's are zero.
	double rows[8][8];
	bool rowUsed[8];
	for(int v = 0; v < 8; v++)
	{
		const int16_t* row = input + v * 8;
		rowUsed[v] = false;
		for(int x = 0; x < 8; x++)
		{
			rows[v][x] = 0;
		}
		for(int u = 0; u < 8; u++)
		{
			if(row[u] == 0)
			{
				continue;
			}
			rowUsed[v] = true;
			for(int x = 0; x < 8; x++)
			{
				rows[v][x] += row[u] * m_c[u][x];
			}
		}
	}
	for(int y = 0; y < 8; y++)
	{
		for(int x = 0; x < 8; x++)
		{
			double sum = 0;
			for(int v = 0; v < 8; v++)
			{
				if(rowUsed[v])
				{
					sum += m_c[v][y] * rows[v][x];
				}
			}
			output[y * 8 + x] = static_cast<int16_t>(floor(sum + 0.5));
		}
	}
}
