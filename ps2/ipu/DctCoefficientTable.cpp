/*
 * Reads DCT coefficients from a bit stream as run and signed level. Decode yields an index, which
 * GetRunLevel splits into a pair, while GetRunLevelPair adds the sign or reads an escape's plain
 * bits. GetRunLevelPairDc accepts a shorter code first, and the end of a block is tested and
 * skipped by separate calls.
 */
#include "ps2/ipu/DctCoefficientTable.h"
#include "framework/BitStream.h"

using namespace MPEG2;

CDctCoefficientTable::CDctCoefficientTable(const ENTRY* entries, uint32_t entryCount, uint32_t maxLength,
                                           uint32_t endOfBlockCode, uint8_t endOfBlockLength)
    : CVLCTable(entries, entryCount, maxLength)
    , m_endOfBlockCode(endOfBlockCode)
    , m_endOfBlockLength(endOfBlockLength)
{
}

CDctCoefficientTable::RUN_LEVEL CDctCoefficientTable::GetRunLevel(uint32_t index)
{
	if(index >= ESCAPE_INDEX)
	{
		return {0, 0};
	}
	uint32_t run = 0;
	// Indices are grouped by run, with levels counted from 1. If MaxLevel(0) is 40, index 42
	// becomes run 1, level 3.
	while(index >= MaxLevel(run))
	{
		index -= MaxLevel(run);
		run++;
	}
	return {static_cast<uint8_t>(run), static_cast<uint8_t>(index + 1)};
}

void CDctCoefficientTable::GetRunLevelPair(Framework::CBitStream& stream, uint32_t& run, int32_t& level,
                                           bool mpeg2Escapes) const
{
	uint32_t index = Decode(stream);
	if(index == ESCAPE_INDEX)
	{
		run = stream.GetBits(6);
		if(mpeg2Escapes)
		{
			// A 12-bit two's complement level.
			level = static_cast<int32_t>(stream.GetBits(12) << 20) >> 20;
		}
		else
		{
			// MPEG-1: a signed byte, where 0 and -128 announce a second byte
			// for the levels beyond.
			int32_t first = static_cast<int8_t>(stream.GetBits(8));
			if(first == 0)
			{
				level = static_cast<int32_t>(stream.GetBits(8));
			}
			else if(first == -128)
			{
				// A second byte of 1 gives -255.
				level = static_cast<int32_t>(stream.GetBits(8)) - 256;
			}
			else
			{
				level = first;
			}
		}
		return;
	}
	RUN_LEVEL pair = GetRunLevel(index);
	run = pair.run;
	level = pair.level;
	// The sign bit follows the code; escaped levels carry their own sign and have returned
	// already.
	if(stream.GetBits(1) != 0)
	{
		level = -level;
	}
}

void CDctCoefficientTable::GetRunLevelPairDc(Framework::CBitStream& stream, uint32_t& run, int32_t& level,
                                             bool mpeg2Escapes) const
{
	// A leading 1 means run 0 and level 1, with the sign next: 10 gives 1, 11 gives -1.
	if(stream.PeekBits(1) != 0)
	{
		uint32_t bits = stream.GetBits(2);
		run = 0;
		level = (bits & 1) ? -1 : 1;
		return;
	}
	GetRunLevelPair(stream, run, level, mpeg2Escapes);
}

bool CDctCoefficientTable::IsEndOfBlock(Framework::CBitStream& stream) const
{
	// Only peeks, so the bits remain for SkipEndOfBlock or for decoding a coefficient.
	return stream.PeekBits(m_endOfBlockLength) == m_endOfBlockCode;
}

void CDctCoefficientTable::SkipEndOfBlock(Framework::CBitStream& stream) const
{
	stream.GetBits(m_endOfBlockLength);
}
