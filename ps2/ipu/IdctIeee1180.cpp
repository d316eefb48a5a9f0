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
	// Rows first (over u), then columns (over v).
	double rows[8][8];
	for(int v = 0; v < 8; v++)
	{
		for(int x = 0; x < 8; x++)
		{
			double sum = 0;
			for(int u = 0; u < 8; u++)
			{
				sum += input[v * 8 + u] * m_c[u][x];
			}
			rows[v][x] = sum;
		}
	}
	for(int y = 0; y < 8; y++)
	{
		for(int x = 0; x < 8; x++)
		{
			double sum = 0;
			for(int v = 0; v < 8; v++)
			{
				sum += m_c[v][y] * rows[v][x];
			}
			output[y * 8 + x] = static_cast<int16_t>(floor(sum + 0.5));
		}
	}
}
