#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include "mips/MIPSCpuState.h"
#include "mips/MIPSTags.h"

struct VALUEWINDOW;
class CMIPSArchitecture;
class CMIPSCoprocessor;
class CMIPSAnalysis;
class CMemoryMap;

// The context of one MIPS-family processor (EE, VU0, VU1, IOP). Its owner
// fills in the instruction sets and the translator after construction.
// Generated code runs with EBP pointing at the context, so the register block
// comes first and the whole object lies on a 16-byte boundary.
class alignas(16) CMIPSCpu
{
public:
	// Called by generated code (cdecl): returns the physical address.
	typedef uint32_t (*AddressTranslator)(CMIPSCpu* context, uint32_t highWord, uint32_t address);
	typedef void (*SysCallHandler)(CMIPSCpu* context);
	typedef bool (*TickCheck)(CMIPSCpu* context, void* param);
	// Called by ERET (from generated code, with the ERET's own address)
	// after it has left the exception.
	typedef void (*ExceptionReturnHandler)(CMIPSCpu* context, uint32_t address);
	typedef std::set<uint32_t> BreakpointSet;

	// An address translator described as windows (CCodeGen::MapWindows), so that
	// generated code can follow it without calling it: the first window
	// that holds the address moves it by its offset, an address in none
	// keeps the bits of the mask. The high word plays no part.
	struct ADDRESSTRANSLATION
	{
		const VALUEWINDOW* windows;
		unsigned int windowCount;
		uint32_t mask;
	};

	enum
	{
		COPROCESSOR_COUNT = 4,
	};

	CMIPSCpu();
	~CMIPSCpu();

	CMIPSCpu(const CMIPSCpu&) = delete;
	CMIPSCpu& operator=(const CMIPSCpu&) = delete;

	// Zeroes the register block and applies the reset values; the owners
	// call it on a machine reset.
	void ResetState();

	void ToggleBreakpoint(uint32_t address);
	bool IsBreakpointAtPc() const;
	void EnterException(uint32_t vector);

	static uint32_t TranslateAddressDefault(CMIPSCpu* context, uint32_t highWord, uint32_t address);
	// TranslateAddressDefault described as windows (none, the mask only).
	static const ADDRESSTRANSLATION DEFAULT_TRANSLATION;
	static uint32_t TranslateAddressWith(const ADDRESSTRANSLATION& translation, uint32_t address);
	static void DefaultSysCallHandler(CMIPSCpu* context);
	static int32_t GetBranchOffset(uint32_t instruction);

	static const char* const GPR_NAMES[32];
	static const char* const COP0_NAMES[32];

	MIPSCPUSTATE state;
	uint32_t illegalInstructionAddress = 1;
	uint32_t exceptionEntered = 0;
	CMIPSArchitecture* instructionSet = nullptr;
	CMIPSCoprocessor* coprocessors[COPROCESSOR_COUNT] = {};
	std::unique_ptr<CMemoryMap> memoryMap;
	BreakpointSet breakpoints;
	std::unique_ptr<CMIPSAnalysis> analysis;
	CMIPSTags comments;
	CMIPSTags functions;
	AddressTranslator addressTranslator = nullptr;
	// When set, says exactly what addressTranslator computes, and loads and
	// stores compute it inline instead of calling it. The owner installs
	// the two together.
	const ADDRESSTRANSLATION* addressTranslation = nullptr;
	SysCallHandler sysCallHandler = &CMIPSCpu::DefaultSysCallHandler;
	TickCheck tickCheck = nullptr;
	void* tickCheckParam = nullptr;
	ExceptionReturnHandler exceptionReturnHandler = nullptr;
	void* exceptionReturnParam = nullptr;
};
