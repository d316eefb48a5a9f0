#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMIPSCpu;

// The frames of a CPU context's stack, found with its subroutine analysis:
// what the call-stack window lists, worked out without the window.
class CCallStack
{
public:
	enum : unsigned int
	{
		// Saved return addresses in damaged memory can lead back into a
		// subroutine with no frame of its own; the walk gives up here.
		MAX_FRAMES = 256,
	};

	struct FRAME
	{
		uint32_t function; // the subroutine's start
		uint32_t caller;   // the return address minus 4
	};
	typedef std::vector<FRAME> FrameList;

	// Innermost frame first. Empty when the PC lies in no known subroutine
	// (or the context has no analysis).
	static FrameList Walk(CMIPSCpu& context);

	// "0x" and the start, then " (name)" when the function tags name it.
	static std::wstring FormatFunction(const CMIPSCpu& context, uint32_t function);
	// "0x" and the address.
	static std::wstring FormatCaller(uint32_t caller);

	static const wchar_t* const UNAVAILABLE_TEXT;
};
