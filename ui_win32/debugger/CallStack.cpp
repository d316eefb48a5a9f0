#include "ui_win32/debugger/CallStack.h"
#include "framework/StringConversion.h"
#include "mips/HexString.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

const wchar_t* const CCallStack::UNAVAILABLE_TEXT = L"Call stack unavailable at this state.";

namespace
{
	enum
	{
		GPR_SP = 29,
		GPR_RA = 31,
	};

	// A stack word. Only memory is read: a stack pointer gone astray must
	// not poke device registers, whose reads can have effects. Anything
	// else reads like unmapped space.
	uint32_t ReadStackWord(CMIPSCpu& context, uint32_t address)
	{
		if(!context.memoryMap)
		{
			return 0xCCCCCCCC;
		}
		uint32_t physical = address;
		if(context.addressTranslator)
		{
			physical = context.addressTranslator(&context, 0, address);
		}
		const MEMORYMAPREGION* region = context.memoryMap->FindRegion(CMemoryMap::MAP_READ, physical);
		if(!region || region->type != MEMORYMAPREGION::MEMORY)
		{
			return 0xCCCCCCCC;
		}
		return context.memoryMap->GetWord(physical);
	}
}

CCallStack::FrameList CCallStack::Walk(CMIPSCpu& context)
{
	FrameList frames;
	if(!context.analysis)
	{
		return frames;
	}
	const CMIPSAnalysis& analysis = *context.analysis;
	const uint32_t pc = context.state.pc;
	uint32_t sp = context.state.gpr[GPR_SP].w[0];
	uint32_t ra = context.state.gpr[GPR_RA].w[0];

	const MIPSSUBROUTINE* routine = analysis.FindSubroutine(pc);
	if(!routine)
	{
		return frames;
	}
	if(analysis.FindSubroutine(ra) == routine)
	{
		// It has called out already, so its return address is on the stack.
		ra = ReadStackWord(context, sp + routine->returnAddressOffset);
		sp += routine->stackSize;
	}
	else if(routine->stackAllocationAddress < pc && pc <= routine->stackReleaseAddress)
	{
		// Frame allocated, return address still live in RA.
		sp += routine->stackSize;
	}

	while(frames.size() < MAX_FRAMES)
	{
		frames.push_back({routine->start, ra - 4});
		routine = analysis.FindSubroutine(ra - 4);
		if(!routine)
		{
			break;
		}
		ra = ReadStackWord(context, sp + routine->returnAddressOffset);
		sp += routine->stackSize;
	}
	return frames;
}

std::wstring CCallStack::FormatFunction(const CMIPSCpu& context, uint32_t function)
{
	std::wstring text = L"0x" + FormatHexWide(function, 8);
	if(const char* name = context.functions.Find(function))
	{
		text += L" (" + Framework::MultiByteToWide(name) + L")";
	}
	return text;
}

std::wstring CCallStack::FormatCaller(uint32_t caller)
{
	return L"0x" + FormatHexWide(caller, 8);
}
