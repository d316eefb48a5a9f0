#pragma once

#include <cstdint>
#include "ps2/ipu/VLCTable.h"

namespace MPEG2
{
	// One of the two tables of DCT coefficients (ISO/IEC 13818-2 tables B.14
	// and B.15): the codes without their sign bit, each valued by its index
	// into the run/level list both tables share. End of block and the short
	// form of a block's first coefficient are handled here, not in the codes.
	class CDctCoefficientTable : public CVLCTable
	{
	public:
		struct RUN_LEVEL
		{
			uint8_t run;
			uint8_t level;
		};

		enum : uint32_t
		{
			RUN_LEVEL_COUNT = 112,
			// The entry standing for the escape code, 0000 01.
			ESCAPE_INDEX = 111,
		};

		// The index of (run, level) in the list; ESCAPE_INDEX for the escape.
		static constexpr uint32_t IndexOf(uint32_t run, uint32_t level)
		{
			uint32_t index = 0;
			for(uint32_t before = 0; before < run; before++)
			{
				index += MaxLevel(before);
			}
			return index + level - 1;
		}
		static constexpr uint32_t MaxLevel(uint32_t run)
		{
			constexpr uint8_t maxLevels[17] = {40, 18, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
			return (run < 17) ? maxLevels[run] : 1;
		}
		static RUN_LEVEL GetRunLevel(uint32_t index);

		CDctCoefficientTable(const ENTRY* entries, uint32_t entryCount, uint32_t maxLength, uint32_t endOfBlockCode,
		                     uint8_t endOfBlockLength);
		~CDctCoefficientTable() override = default;

		// The next (run, level): a code and its sign bit, or the escape with
		// a 6-bit run and a 12-bit level (MPEG-2), or MPEG-1's 8- or 16-bit
		// level.
		virtual void GetRunLevelPair(Framework::CBitStream& stream, uint32_t& run, int32_t& level,
		                             bool mpeg2Escapes) const;
		// The first coefficient of a non-intra block, where 1s stands for
		// (0, +-1).
		virtual void GetRunLevelPairDc(Framework::CBitStream& stream, uint32_t& run, int32_t& level,
		                               bool mpeg2Escapes) const;
		bool IsEndOfBlock(Framework::CBitStream& stream) const;
		void SkipEndOfBlock(Framework::CBitStream& stream) const;

	private:
		uint32_t m_endOfBlockCode;
		uint8_t m_endOfBlockLength;
	};
}
