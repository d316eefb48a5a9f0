#pragma once

#include <array>
#include <cstdint>

// The disassembly's goto history: the last 20 view addresses left by a goto.
// The position points at the entry "Go back" takes; going back or forward
// swaps that entry with the current view address, so nothing is lost either
// way.
class CDisAsmHistory
{
public:
	enum
	{
		SIZE = 20,
	};

	// Full: the oldest entry is dropped first. Stores at index count, so
	// entries past the position stay.
	void Save(uint32_t address);
	bool CanGoBack() const;
	bool CanGoForward() const;
	// The addresses the two moves would go to (valid when they can).
	uint32_t GetBackAddress() const;
	uint32_t GetForwardAddress() const;
	// Swap the view address with the entry; false (and nothing changed)
	// when there is no entry that way.
	bool GoBack(uint32_t& viewAddress);
	bool GoForward(uint32_t& viewAddress);

	int GetPosition() const;
	int GetCount() const;
	uint32_t GetEntry(int index) const;

private:
	std::array<uint32_t, SIZE> m_entries = {};
	int m_position = -1;
	int m_count = 0;
};
