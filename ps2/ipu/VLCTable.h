#pragma once

#include <cstdint>
#include <vector>

namespace Framework
{
	class CBitStream;
}

namespace MPEG2
{
	// A variable-length code table, decoded one bit at a time: after each
	// bit the codes of that length are compared with the bits read so far.
	class CVLCTable
	{
	public:
		struct ENTRY
		{
			uint32_t code;
			uint32_t length;
			uint32_t value;
		};

		// The entries must be sorted by increasing length.
		CVLCTable(const ENTRY* entries, uint32_t entryCount, uint32_t maxLength);
		virtual ~CVLCTable() = default;

		CVLCTable(const CVLCTable&) = delete;
		CVLCTable& operator=(const CVLCTable&) = delete;

		// The value of the next code; 0 when none matches within the maximum
		// length, the bits read staying consumed.
		uint32_t Decode(Framework::CBitStream& stream) const;

		const ENTRY* GetEntries() const;
		uint32_t GetEntryCount() const;
		uint32_t GetMaxLength() const;

	private:
		const ENTRY* m_entries;
		uint32_t m_entryCount;
		uint32_t m_maxLength;
		// For each length 1..max, the first entry of that length or longer.
		std::vector<uint32_t> m_indices;
	};
}
