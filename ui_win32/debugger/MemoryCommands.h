#pragma once

#include <cstdint>
#include <functional>

class CPS2VM;

// What the debugger's "Find Value in Memory..." and "Assemble JAL..." do to
// EE RAM, apart from their prompts.
namespace MemoryCommands
{
	enum : uint32_t
	{
		// The last offset of EE RAM with room for a word.
		LAST_WORD_OFFSET = 0x1FFFFFC,
	};

	typedef std::function<void(const char* line)> LineSink;

	// The search's console lines, each handed to print as it is found: for
	// a nonzero value, the header, a line of 29 dashes and every
	// word-aligned offset of the memory whose little-endian word equals it;
	// nothing at all for 0.
	void FindValue(const uint8_t* memory, uint32_t size, uint32_t value, const LineSink& print);

	// JAL to the target: its word address in the low 26 bits, so a target
	// in kseg0 (0x80100010) jumps where its physical address does.
	uint32_t EncodeJal(uint32_t target);

	// Whether a JAL can go at this offset of EE RAM: a multiple of 4 within
	// the 32 MB, room for the word included.
	bool IsValidJalOffset(uint32_t offset);

	// Writes the JAL at the offset of EE RAM and drops the compiled code
	// there; false, writing nothing, for an offset IsValidJalOffset refuses.
	// Only while the machine is paused.
	bool AssembleJal(CPS2VM& machine, uint32_t target, uint32_t offset);
}
