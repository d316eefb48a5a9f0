/*
 * Decodes MPEG-2 macroblocks from the input FIFO into samples or RGB pixels. DecodeBlock takes the
 * coded blocks through coefficient decoding, dequantisation, inverse scan and inverse DCT, in that
 * order, because dequantising expects scan order and the transform raster order. DecodeIntra
 * repeats this along a slice, passing each macroblock through an intermediate FIFO to
 * ConvertColorSpace. The control register chooses tables, scan and scale, and the DC predictors
 * carry over from block to block and between commands. Reads from the input FIFO wait for data and
 * can throw CAbort to abandon the command.
 */
#include <algorithm>
#include <cstring>
#include "ps2/ipu/CodedBlockPatternTable.h"
#include "ps2/ipu/DcSizeChrominanceTable.h"
#include "ps2/ipu/DcSizeLuminanceTable.h"
#include "ps2/ipu/DctCoefficientTable0.h"
#include "ps2/ipu/DctCoefficientTable1.h"
#include "ps2/ipu/DmVectorTable.h"
#include "ps2/ipu/IPU.h"
#include "ps2/ipu/IdctIeee1180.h"
#include "ps2/ipu/MacroblockAddressIncrementTable.h"
#include "ps2/ipu/MacroblockTypeBTable.h"
#include "ps2/ipu/MacroblockTypeITable.h"
#include "ps2/ipu/MacroblockTypePTable.h"
#include "ps2/ipu/MotionCodeTable.h"

namespace
{
	// Scan position to raster position (ISO/IEC 13818-2 figure 7-2).
	const uint8_t g_zigzag[64] = {
	    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
	    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
	    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
	};

	// The alternate scan (figure 7-3), for interlaced material.
	const uint8_t g_alternate[64] = {
	    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
	    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
	    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
	};

	// quantiser_scale for q_scale_type 1 (table 7-6).
	const uint8_t g_nonLinearScale[32] = {
	    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
	    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
	};

	struct ZIGZAG_POSITIONS
	{
		// Raster position to its index in zigzag order: where a matrix sent
		// in zigzag order keeps the weight of that position.
		uint8_t ofRaster[64];

		ZIGZAG_POSITIONS()
		{
			for(uint8_t i = 0; i < 64; i++)
			{
				// For example g_zigzag[2] is 8, so ofRaster[8] becomes 2.
				ofRaster[g_zigzag[i]] = i;
			}
		}
	};

	// Filled during static initialisation; g_zigzag is constant data and so is ready before it.
	const ZIGZAG_POSITIONS g_zigzagPositions;

	int32_t Sign(int32_t value)
	{
		return (value > 0) - (value < 0);
	}
}

// Gives 0 to 3. The predictor's start value and the DC multiplier both depend on it and must
// agree.
uint32_t CIPU::GetIntraDcPrecision() const
{
	return (m_ctrl & CTRL_IDP_MASK) >> CTRL_IDP_SHIFT;
}

void CIPU::DecodeBlock(COutFifoBase& output, bool intra, bool dcReset, uint32_t qsc, uint32_t fb)
{
	m_inFifo.SkipBits(fb);
	uint32_t pattern = intra ? 63 : MPEG2::CCodedBlockPatternTable::GetInstance().Decode(m_inFifo);
	if(dcReset)
	{
		// The start value dequantises to 1024 at each precision: 128 * 8 at precision 0, 512 * 2
		// at precision 2.
		uint16_t predictor = static_cast<uint16_t>(128 << GetIntraDcPrecision());
		std::fill(std::begin(m_dcPredictor), std::end(m_dcPredictor), predictor);
	}

	// Zeroed, so that a block the pattern leaves out comes out as zeros.
	int16_t samples[6][64] = {};
	for(uint32_t block = 0; block < 6; block++)
	{
		// Bit 5 stands for block 0 and bit 0 for block 5.
		if((pattern & (1 << (5 - block))) == 0)
		{
			continue;
		}
		int16_t coefficients[64] = {};
		// The four luminance blocks share predictor 0; Cb and Cr have 1 and 2.
		uint32_t component = (block < 4) ? 0 : (block - 3);
		DecodeDctCoefficients(component, coefficients, intra);
		DequantiseBlock(coefficients, intra, qsc);
		InverseScan(coefficients);
		IDCT::CIEEE1180::GetInstance().Transform(coefficients, samples[block]);
	}

	// Luminance as the macroblock's 16 x 16 rows, then Cb and Cr.
	int16_t macroblock[384];
	for(uint32_t y = 0; y < 16; y++)
	{
		// Blocks 0 and 1 form the upper half, 2 and 3 the lower: row 9 is row 1 of blocks 2 and 3.
		const int16_t* left = samples[(y < 8) ? 0 : 2] + (y % 8) * 8;
		const int16_t* right = samples[(y < 8) ? 1 : 3] + (y % 8) * 8;
		memcpy(macroblock + y * 16, left, 16);
		memcpy(macroblock + y * 16 + 8, right, 16);
	}
	memcpy(macroblock + 256, samples[4], 128);
	memcpy(macroblock + 320, samples[5], 128);
	output.Write(macroblock, sizeof(macroblock));
	output.Flush();
}

// Fills the block in scan order from run/level pairs. The array must arrive zeroed, since a run
// just moves the position on without writing.
void CIPU::DecodeDctCoefficients(uint32_t component, int16_t* block, bool intra)
{
	uint32_t ctrl = m_ctrl;
	const MPEG2::CDctCoefficientTable& table =
	    (intra && (ctrl & CTRL_IVF))
	        ? static_cast<const MPEG2::CDctCoefficientTable&>(MPEG2::CDctCoefficientTable1::GetInstance())
	        : static_cast<const MPEG2::CDctCoefficientTable&>(MPEG2::CDctCoefficientTable0::GetInstance());
	bool mpeg2Escapes = (ctrl & CTRL_MP1) == 0;

	uint32_t position = 0;
	uint32_t run = 0;
	int32_t level = 0;
	if(intra)
	{
		// The intra DC is sent as a difference from the last DC of the same component, so the sum
		// is stored back for the next block.
		int32_t dc = m_dcPredictor[component] + DecodeDcDifference(component);
		m_dcPredictor[component] = static_cast<uint16_t>(dc);
		block[0] = static_cast<int16_t>(dc);
		position = 1;
	}
	else
	{
		// No end-of-block test comes first: as a first coefficient, 10 in table zero means level
		// 1.
		table.GetRunLevelPairDc(m_inFifo, run, level, mpeg2Escapes);
		position = run;
		if(position <= 63)
		{
			block[position] = static_cast<int16_t>(level);
		}
		position++;
	}
	while(!table.IsEndOfBlock(m_inFifo))
	{
		table.GetRunLevelPair(m_inFifo, run, level, mpeg2Escapes);
		position += run;
		// A run past entry 63 ends the block before anything is written outside the array.
		if(position > 63)
		{
			break;
		}
		block[position] = static_cast<int16_t>(level);
		position++;
	}
	table.SkipEndOfBlock(m_inFifo);
}

int32_t CIPU::DecodeDcDifference(uint32_t component)
{
	uint32_t size = (component == 0) ? MPEG2::CDcSizeLuminanceTable::GetInstance().Decode(m_inFifo)
	                                 : MPEG2::CDcSizeChrominanceTable::GetInstance().Decode(m_inFifo);
	if(size == 0)
	{
		return 0;
	}
	int32_t difference = static_cast<int32_t>(m_inFifo.GetBits(static_cast<uint8_t>(size)));
	// A leading 0 bit marks a negative difference: with size 3, bits 010 give 2 + 1 - 8 = -5,
	// while 101 stays 5.
	if(difference < (1 << (size - 1)))
	{
		difference += 1 - (1 << size);
	}
	return difference;
}

// Scales the coefficients in place, before InverseScan, so index 0 is the DC and scan[i] gives the
// raster position. In the alternate scan index 1 is raster position 8, whose weight is matrix[2].
void CIPU::DequantiseBlock(int16_t* block, bool intra, uint32_t qsc) const
{
	uint32_t ctrl = m_ctrl;
	qsc &= 0x1F;
	int32_t scale = (ctrl & CTRL_QST) ? g_nonLinearScale[qsc] : static_cast<int32_t>(2 * qsc);
	bool mpeg1 = (ctrl & CTRL_MP1) != 0;
	const uint8_t* scan = (ctrl & CTRL_AS) ? g_alternate : g_zigzag;
	const uint8_t* matrix = intra ? m_intraIq : m_nonIntraIq;

	int32_t sum = 0;
	for(uint32_t i = 0; i < 64; i++)
	{
		int32_t c = block[i];
		// The weight of the coefficient's raster position: the matrices are
		// kept in zigzag order, as the stream sends them.
		int32_t weight = matrix[g_zigzagPositions.ofRaster[scan[i]]];
		int32_t value = 0;
		if(intra && i == 0)
		{
			// The intra DC takes neither weight nor scale, just a factor of 8, 4, 2 or 1 by
			// precision.
			value = c * (1 << (3 - GetIntraDcPrecision()));
		}
		else
		{
			// With c = 3, weight 16 and scale 4, intra gives 12 and non-intra 14, which MPEG-1
			// then turns into 13. Sign(c) is 0 for a zero coefficient, which therefore stays zero.
			value = intra ? (c * weight * scale * 2) / 32 : ((2 * c + Sign(c)) * weight * scale) / 32;
			if(mpeg1 && c != 0 && (value & 1) == 0)
			{
				// MPEG-1's oddification, never on the intra DC.
				value = (value - Sign(c)) | 1;
			}
		}
		// Clamped before summing, since the parity tested below has to be that of the stored
		// values.
		value = std::clamp(value, -2048, 2047);
		block[i] = static_cast<int16_t>(value);
		sum += value;
	}
	if(!mpeg1 && (sum & 1) == 0)
	{
		// MPEG-2's mismatch control; the last coefficient in either scan is
		// raster position 63.
		block[63] ^= 1;
	}
}

void CIPU::InverseScan(int16_t* block) const
{
	const uint8_t* scan = (m_ctrl & CTRL_AS) ? g_alternate : g_zigzag;
	// Needs a second array: permuting in place would overwrite entries not yet read.
	int16_t raster[64];
	for(uint32_t i = 0; i < 64; i++)
	{
		raster[scan[i]] = block[i];
	}
	memcpy(block, raster, sizeof(raster));
}

// Takes 384 samples per macroblock from the source, in the order DecodeBlock writes them:
// luminance, Cb, Cr. The source is the input FIFO for CSC and the intermediate FIFO for IDEC.
void CIPU::ConvertColorSpace(Framework::CBitStream& source, COutFifoBase& output, uint32_t count) const
{
	for(uint32_t macroblock = 0; macroblock < count; macroblock++)
	{
		uint8_t luma[256];
		uint8_t cb[64];
		uint8_t cr[64];
		for(uint8_t& sample : luma)
		{
			sample = static_cast<uint8_t>(source.GetBits(8));
		}
		for(uint8_t& sample : cb)
		{
			sample = static_cast<uint8_t>(source.GetBits(8));
		}
		for(uint8_t& sample : cr)
		{
			sample = static_cast<uint8_t>(source.GetBits(8));
		}
		uint32_t pixels[256];
		for(uint32_t y = 0; y < 16; y++)
		{
			for(uint32_t x = 0; x < 16; x++)
			{
				double lumaSample = luma[y * 16 + x];
				// One chroma sample covers 2 x 2 pixels: x = 5, y = 3 uses sample 10.
				double blue = cb[m_chromaMap[y][x]] - 128.0;
				double red = cr[m_chromaMap[y][x]] - 128.0;
				double r = lumaSample + 1.402 * red;
				double g = lumaSample - 0.34414 * blue - 0.71414 * red;
				double b = lumaSample + 1.772 * blue;
				auto toByte = [](double value) { return static_cast<uint32_t>(std::clamp(value, 0.0, 255.0)); };
				// Red is the low byte and the top byte stays 0; fractions are cut off. Luma 128,
				// Cb 128 and Cr 228 give 0x008038FF.
				pixels[y * 16 + x] = toByte(r) | (toByte(g) << 8) | (toByte(b) << 16);
			}
		}
		output.Write(pixels, sizeof(pixels));
		output.Flush();
	}
}

void CIPU::DecodeIntra(bool dctTypeDecoded, uint32_t qsc, uint32_t fb)
{
	m_inFifo.SkipBits(fb);
	CIDecFifo intermediate;
	bool first = true;
	while(true)
	{
		uint32_t type = IPU::CMacroblockTypeITable::GetInstance().Decode(m_inFifo);
		if(dctTypeDecoded)
		{
			m_inFifo.GetBits(1);
		}
		if((type >> 16) == 2)
		{
			// The new scale also holds for the macroblocks after this one, until another replaces
			// it.
			qsc = m_inFifo.GetBits(5);
		}
		// The intermediate FIFO has room for one macroblock and drops the excess, so it is rewound
		// first.
		intermediate.Reset();
		// The predictors are reset for the slice's first macroblock alone. The bits of fb were
		// skipped above, hence the 0.
		DecodeBlock(intermediate, true, first, qsc, 0);
		first = false;
		ConvertColorSpace(intermediate, m_outFifo, 1);
		if(m_inFifo.PeekBits(23) == 0)
		{
			// A start code follows: the slice ends.
			break;
		}
		IPU::CMacroblockAddressIncrementTable::GetInstance().Decode(m_inFifo);
	}
}

uint32_t CIPU::DecodeVariableLength(uint32_t table, uint32_t fb)
{
	m_inFifo.SkipBits(fb);
	switch(table)
	{
	case 0:
		return IPU::CMacroblockAddressIncrementTable::GetInstance().Decode(m_inFifo);
	case 1:
		switch((m_ctrl & CTRL_PCT_MASK) >> CTRL_PCT_SHIFT)
		{
		case 1:
			return IPU::CMacroblockTypeITable::GetInstance().Decode(m_inFifo);
		case 2:
			return IPU::CMacroblockTypePTable::GetInstance().Decode(m_inFifo);
		case 3:
			return IPU::CMacroblockTypeBTable::GetInstance().Decode(m_inFifo);
		default:
			// Other picture types read no code, and the earlier result stays.
			return m_result;
		}
	case 2:
		return IPU::CMotionCodeTable::GetInstance().Decode(m_inFifo);
	default:
		return IPU::CDmVectorTable::GetInstance().Decode(m_inFifo);
	}
}
