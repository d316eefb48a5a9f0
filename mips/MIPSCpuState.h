#pragma once

#include <cstddef>
#include <cstdint>

// One 128-bit register as four 32-bit words, lowest first.
struct MIPSQWORD
{
	uint32_t w[4];
};

// An FPU register: the single (or integer word) sits in the first word; the
// second is never used but keeps the stored stride of 8 bytes.
struct MIPSFPR
{
	uint32_t word;
	uint32_t unused;
};

// The register block of a CPU context. Generated code addresses it by byte
// offset from EBP and save states store it byte for byte, so every offset is
// fixed (see the asserts below). Floats are kept as their bit patterns.
struct alignas(16) MIPSCPUSTATE
{
	uint32_t pc;
	uint32_t delayedJumpAddr;
	uint32_t hasException;
	uint32_t reserved0;

	MIPSQWORD gpr[32];

	uint32_t hi[2];
	uint32_t lo[2];
	uint32_t hi1[2];
	uint32_t lo1[2];
	uint32_t sa;

	uint32_t cop0[32];

	MIPSFPR fpr[32];
	uint32_t fpuAcc;
	uint32_t fcsr;
	uint32_t reserved1;

	MIPSQWORD vf[32];
	MIPSQWORD vuAcc;
	uint32_t macZeroFlags[4];
	uint32_t macSignFlags[4];
	MIPSQWORD vuHazardSaved;
	MIPSQWORD vuHazardResult;
	uint32_t q;
	uint32_t i;
	uint32_t p;
	uint32_t r;
	uint32_t clip;
	uint32_t vuTemp;
	uint32_t vi[16];

	// Words 0 and 2 of this area are 1 after a reset.
	uint32_t reserved2[6];
};

// Offsets used by generated code.
namespace MIPSCPUSTATE_OFFSET
{
	constexpr uint32_t GPR(unsigned int reg, unsigned int word = 0)
	{
		return 16 + 16 * reg + 4 * word;
	}
	constexpr uint32_t COP0(unsigned int reg)
	{
		return 564 + 4 * reg;
	}
	constexpr uint32_t FPR(unsigned int reg)
	{
		return 692 + 8 * reg;
	}
}

enum COP0_REGISTER
{
	COP0_COUNT = 9,
	COP0_STATUS = 12,
	COP0_EPC = 14,
	COP0_CPCOND0 = 21,
	COP0_ERROREPC = 30,
};

static_assert(sizeof(MIPSQWORD) == 16);
static_assert(sizeof(MIPSFPR) == 8);
static_assert(offsetof(MIPSCPUSTATE, pc) == 0);
static_assert(offsetof(MIPSCPUSTATE, delayedJumpAddr) == 4);
static_assert(offsetof(MIPSCPUSTATE, hasException) == 8);
static_assert(offsetof(MIPSCPUSTATE, reserved0) == 12);
static_assert(offsetof(MIPSCPUSTATE, gpr) == 16);
static_assert(offsetof(MIPSCPUSTATE, gpr[31].w[3]) == MIPSCPUSTATE_OFFSET::GPR(31, 3));
static_assert(offsetof(MIPSCPUSTATE, hi) == 528);
static_assert(offsetof(MIPSCPUSTATE, lo) == 536);
static_assert(offsetof(MIPSCPUSTATE, hi1) == 544);
static_assert(offsetof(MIPSCPUSTATE, lo1) == 552);
static_assert(offsetof(MIPSCPUSTATE, sa) == 560);
static_assert(offsetof(MIPSCPUSTATE, cop0) == 564);
static_assert(offsetof(MIPSCPUSTATE, cop0[COP0_COUNT]) == 600);
static_assert(offsetof(MIPSCPUSTATE, cop0[COP0_STATUS]) == 612);
static_assert(offsetof(MIPSCPUSTATE, cop0[COP0_EPC]) == 620);
static_assert(offsetof(MIPSCPUSTATE, cop0[COP0_CPCOND0]) == 648);
static_assert(offsetof(MIPSCPUSTATE, cop0[COP0_ERROREPC]) == 684);
static_assert(offsetof(MIPSCPUSTATE, fpr) == 692);
static_assert(offsetof(MIPSCPUSTATE, fpr[31]) == MIPSCPUSTATE_OFFSET::FPR(31));
static_assert(offsetof(MIPSCPUSTATE, fpuAcc) == 948);
static_assert(offsetof(MIPSCPUSTATE, fcsr) == 952);
static_assert(offsetof(MIPSCPUSTATE, reserved1) == 956);
static_assert(offsetof(MIPSCPUSTATE, vf) == 960);
static_assert(offsetof(MIPSCPUSTATE, vf[0].w[3]) == 972);
static_assert(offsetof(MIPSCPUSTATE, vuAcc) == 1472);
static_assert(offsetof(MIPSCPUSTATE, macZeroFlags) == 1488);
static_assert(offsetof(MIPSCPUSTATE, macSignFlags) == 1504);
static_assert(offsetof(MIPSCPUSTATE, vuHazardSaved) == 1520);
static_assert(offsetof(MIPSCPUSTATE, vuHazardResult) == 1536);
static_assert(offsetof(MIPSCPUSTATE, q) == 1552);
static_assert(offsetof(MIPSCPUSTATE, i) == 1556);
static_assert(offsetof(MIPSCPUSTATE, p) == 1560);
static_assert(offsetof(MIPSCPUSTATE, r) == 1564);
static_assert(offsetof(MIPSCPUSTATE, clip) == 1568);
static_assert(offsetof(MIPSCPUSTATE, vuTemp) == 1572);
static_assert(offsetof(MIPSCPUSTATE, vi) == 1576);
static_assert(offsetof(MIPSCPUSTATE, vi[15]) == 1636);
static_assert(offsetof(MIPSCPUSTATE, reserved2) == 1640);
static_assert(sizeof(MIPSCPUSTATE) == 1664);
static_assert(alignof(MIPSCPUSTATE) == 16);
