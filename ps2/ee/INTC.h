#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Framework
{
	class CZipArchiveWriter;
	class CZipArchiveReader;
}

// The EE interrupt controller: INTC_STAT holds the pending lines, INTC_MASK
// the enabled ones. Guest writes clear pending bits written as 1 and toggle
// mask bits written as 1.
class CINTC
{
public:
	enum LINE
	{
		LINE_DMAC = 1,
		LINE_VBLANK_START = 2,
		LINE_VBLANK_END = 3,
	};

	enum : uint32_t
	{
		INTC_STAT = 0x1000F000,
		INTC_MASK = 0x1000F010,
	};

	CINTC() = default;
	virtual ~CINTC() = default;

	void Reset();

	uint32_t GetStat() const;
	uint32_t GetMask() const;
	// The guest's writes.
	void WriteStat(uint32_t value);
	void WriteMask(uint32_t value);

	void AssertLine(unsigned int line);
	// A pending line is enabled.
	bool IsInterruptPending() const;

	// The members SaveState writes, in order: "intc/regs.xml".
	static std::vector<std::string> GetStateMemberNames();
	void SaveState(Framework::CZipArchiveWriter& archive) const;
	// Throws when the member is missing or damaged.
	void LoadState(Framework::CZipArchiveReader& archive);

private:
	uint32_t m_stat = 0;
	uint32_t m_mask = 0;
};
