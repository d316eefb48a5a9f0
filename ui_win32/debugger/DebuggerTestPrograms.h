#pragma once

#include <cstddef>
#include <cstdint>

class CPS2VM;

// The five fixed programs of the debugger's "Assemble && Start Test" menu,
// each exercising one group of EE instructions on T0-T2 (K0, K1, GP and V0
// for the SLT one).
enum class DEBUGGER_TEST_PROGRAM
{
	SHIFT,
	SHIFT_64,
	SPLIT_LOAD,
	ADDITION_64,
	SLT,
};

enum : uint32_t
{
	DEBUGGER_TEST_PROGRAM_ADDRESS = 0x100000,
	// The longest of them, the 64-bit shifts.
	DEBUGGER_TEST_PROGRAM_MAX_WORDS = 126,
};

// Writes the program with a CMIPSAssembler at target (room for
// DEBUGGER_TEST_PROGRAM_MAX_WORDS words); returns the number of words.
size_t AssembleDebuggerTestProgram(DEBUGGER_TEST_PROGRAM program, uint32_t* target);

// Puts the program into EE RAM at 0x100000 and the EE's PC on it. Only while
// the machine is paused: it writes guest memory and the PC from the caller's
// thread. The compiled blocks over those words go, so what runs next is the
// new program and not an older one compiled there.
void StartDebuggerTestProgram(DEBUGGER_TEST_PROGRAM program, CPS2VM& machine);
