#include "ps2/vu/VuOps.h"
#include "codegen/CodeGen.h"
#include "ps2/vu/VuRegisters.h"

using namespace VuRegisters;

namespace
{
	typedef void (*SimdOperation)(CCodeGen& codeGen);

	// Stores the lanes of the vector on top of the stack that dest selects;
	// stores aimed at VF0 are dropped (the vector is still taken off).
	void PullLanes(CCodeGen* codeGen, uint32_t dest, uint32_t base)
	{
		int32_t offsets[4];
		for(unsigned int component = 0; component < 4; component++)
		{
			bool store = (base != VF(0)) && HasComponent(dest, component);
			// An offset of -1 marks a lane that is not stored: dest 0xC stores x and y and passes
			// -1 for z and w.
			offsets[component] = store ? static_cast<int32_t>(base + 4 * component) : -1;
		}
		codeGen->SimdPullRelativeLanes(offsets[0], offsets[1], offsets[2], offsets[3]);
	}

	// With expand, the offset names a single word that is repeated in all four lanes; without it,
	// a whole vector. The flag has to match the kind of offset passed.
	void PushSecond(CCodeGen* codeGen, uint32_t offset, bool expand)
	{
		if(expand)
		{
			codeGen->SimdPushRelativeExpand(offset);
		}
		else
		{
			codeGen->SimdPushRelative(offset);
		}
	}

	// Shared body of the two-operand instructions. The fs operand is pushed first, so Sub gives fs
	// - ft, and the store comes last, so the destination may be one of the sources.
	void Binary(CCodeGen* codeGen, uint32_t dest, uint32_t destinationOffset, uint32_t fsOffset, uint32_t ftOffset,
	            bool expand, SimdOperation operation)
	{
		codeGen->SimdPushRelative(fsOffset);
		PushSecond(codeGen, ftOffset, expand);
		operation(*codeGen);
		PullLanes(codeGen, dest, destinationOffset);
	}

	void Add(CCodeGen& codeGen)
	{
		codeGen.SimdAddFloat();
	}
	void Sub(CCodeGen& codeGen)
	{
		codeGen.SimdSubFloat();
	}
	void Mul(CCodeGen& codeGen)
	{
		codeGen.SimdMulFloat();
	}
	void Max(CCodeGen& codeGen)
	{
		codeGen.SimdMaxFloat();
	}
	void Min(CCodeGen& codeGen)
	{
		codeGen.SimdMinFloat();
	}

	// Turns fixed point into float; the divisor is 2 to the number of fraction bits. With divisor
	// 16 the word 24 becomes 1.5. A divisor of 1 emits no division.
	void IntegerToFloat(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs, float divisor)
	{
		codeGen->SimdPushRelative(VF(fs));
		codeGen->SimdWordToFloat();
		if(divisor != 1.0f)
		{
			codeGen->SimdPushConstantExpand(divisor);
			codeGen->SimdDivFloat();
		}
		PullLanes(codeGen, dest, VF(ft));
	}

	// Reverse of IntegerToFloat. Scaling must precede the truncation, or the fraction bits would
	// be lost: with factor 16, 1.53 scales to 24.48 and gives 24.
	void FloatToInteger(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs, float factor)
	{
		codeGen->SimdPushRelative(VF(fs));
		if(factor != 1.0f)
		{
			codeGen->SimdPushConstantExpand(factor);
			codeGen->SimdMulFloat();
		}
		codeGen->SimdFloatToWordTruncate();
		PullLanes(codeGen, dest, VF(ft));
	}

	// The cross-product terms: component c takes fs[CROSS_FS[c]] * ft[CROSS_FT[c]].
	const unsigned int CROSS_FS[3] = {1, 2, 0};
	// Together the tables give fs.y * ft.z for x, fs.z * ft.x for y and fs.x * ft.y for z; w has
	// no term.
	const unsigned int CROSS_FT[3] = {2, 0, 1};

	// Pushes ACC.c - fs.a * ft.b as a scalar.
	void PushCrossDifference(CCodeGen* codeGen, unsigned int component, uint32_t fs, uint32_t ft)
	{
		// ACC goes on first because FpSub takes the top value, here the product, from the one
		// below it.
		codeGen->FpPushSingle(ACC(component));
		codeGen->FpPushSingle(VF(fs, CROSS_FS[component]));
		codeGen->FpPushSingle(VF(ft, CROSS_FT[component]));
		codeGen->FpMul();
		codeGen->FpSub();
	}

	// With the 0x80000000-or-0 result of a scalar compare on top: ORs it,
	// moved to the bit, into the word below it.
	void OrCompareBit(CCodeGen* codeGen, unsigned int bit)
	{
		// The compare result sits in bit 31: a shift of 31 brings it to bit 0, a shift of 26 to
		// bit 5. A result of 0 leaves the word below unchanged.
		codeGen->SrlConst(static_cast<uint8_t>(31 - bit));
		codeGen->CommutativeOp(CCodeGen::OrOperation);
	}
}

namespace VuOps
{
	void ADD(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		// The flags come from the sources, before fd (which may be one of
		// them) is written; they are stored even when fd is VF0.
		codeGen->SimdPushRelative(VF(fs));
		codeGen->SimdPushRelative(VF(ft));
		codeGen->SimdAddFloat();
		codeGen->SimdKeepSign32();
		PullLanes(codeGen, dest, SIGN_FLAGS());
		codeGen->SimdPushRelative(VF(fs));
		codeGen->SimdPushRelative(VF(ft));
		codeGen->SimdAddFloat();
		codeGen->SimdIsZero32();
		PullLanes(codeGen, dest, ZERO_FLAGS());
		// The sum is formed once more, now for fd itself; with fd 0 this store is dropped.
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft), false, &Add);
	}

	void ADDbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		// Here VF(ft, bc) addresses one component: with bc 1, fs (1, 2, 3, 4) and ft.y = 10, the
		// lanes become 11, 12, 13 and 14.
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true, &Add);
	}

	void ADDi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), I, true, &Add);
	}

	void ADDq(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), Q, true, &Add);
	}

	void SUB(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft), false, &Sub);
	}

	void SUBbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true, &Sub);
	}

	void SUBi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), I, true, &Sub);
	}

	void MUL(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft), false, &Mul);
	}

	void MULbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true, &Mul);
	}

	void MULi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), I, true, &Mul);
	}

	void MULq(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), Q, true, &Mul);
	}

	void MAX(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft), false, &Max);
	}

	void MAXbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true, &Max);
	}

	void MINI(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft), false, &Min);
	}

	void MINIbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true, &Min);
	}

	void MINIi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		Binary(codeGen, dest, VF(fd), VF(fs), I, true, &Min);
	}

	void MADD(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		MultiplyAdd(codeGen, dest, VF(fd), VF(fs), VF(ft), false);
	}

	void MADDbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		MultiplyAdd(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true);
	}

	void MADDq(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		MultiplyAdd(codeGen, dest, VF(fd), VF(fs), Q, true);
	}

	void MSUBbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		MultiplySubtract(codeGen, dest, VF(fd), VF(fs), VF(ft, bc), true);
	}

	void MSUBi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs)
	{
		MultiplySubtract(codeGen, dest, VF(fd), VF(fs), I, true);
	}

	void ADDA(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft)
	{
		AddToAcc(codeGen, dest, VF(fs), VF(ft), false);
	}

	void ADDAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		AddToAcc(codeGen, dest, VF(fs), VF(ft, bc), true);
	}

	void SUBAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		Binary(codeGen, dest, ACC(), VF(fs), VF(ft, bc), true, &Sub);
	}

	void MULA(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft)
	{
		Binary(codeGen, dest, ACC(), VF(fs), VF(ft), false, &Mul);
	}

	void MULAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		Binary(codeGen, dest, ACC(), VF(fs), VF(ft, bc), true, &Mul);
	}

	void MULAi(CCodeGen* codeGen, uint32_t dest, uint32_t fs)
	{
		Binary(codeGen, dest, ACC(), VF(fs), I, true, &Mul);
	}

	void MADDA(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft)
	{
		// ACC is both addend and destination, so a series of these sums up products.
		MultiplyAdd(codeGen, dest, ACC(), VF(fs), VF(ft), false);
	}

	void MADDAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		MultiplyAdd(codeGen, dest, ACC(), VF(fs), VF(ft, bc), true);
	}

	void MADDAi(CCodeGen* codeGen, uint32_t dest, uint32_t fs)
	{
		MultiplyAdd(codeGen, dest, ACC(), VF(fs), I, true);
	}

	void MSUBAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc)
	{
		MultiplySubtract(codeGen, dest, ACC(), VF(fs), VF(ft, bc), true);
	}

	void MSUBAi(CCodeGen* codeGen, uint32_t dest, uint32_t fs)
	{
		MultiplySubtract(codeGen, dest, ACC(), VF(fs), I, true);
	}

	// Writes the first products of a cross product to ACC and leaves ACC.w alone. For the cross
	// product of a and b, OPMULA on a, b is followed by OPMSUB on b, a. With a = (1, 0, 0) and b =
	// (0, 1, 0), ACC.z is 1 * 1 and the final z is 1 - 0 * 0 = 1.
	void OPMULA(CCodeGen* codeGen, uint32_t fs, uint32_t ft)
	{
		for(unsigned int component = 0; component < 3; component++)
		{
			codeGen->FpPushSingle(VF(fs, CROSS_FS[component]));
			codeGen->FpPushSingle(VF(ft, CROSS_FT[component]));
			codeGen->FpMul();
			codeGen->FpPullSingle(ACC(component));
		}
	}

	void AddToAcc(CCodeGen* codeGen, uint32_t dest, uint32_t fsOffset, uint32_t ftOffset, bool expand)
	{
		Binary(codeGen, dest, ACC(), fsOffset, ftOffset, expand, &Add);
	}

	// Gives ACC + fs * ft per lane. ACC is read before the store, so it may also be the
	// destination.
	void MultiplyAdd(CCodeGen* codeGen, uint32_t dest, uint32_t destinationOffset, uint32_t fsOffset, uint32_t ftOffset,
	                 bool expand)
	{
		codeGen->SimdPushRelative(ACC());
		codeGen->SimdPushRelative(fsOffset);
		PushSecond(codeGen, ftOffset, expand);
		codeGen->SimdMulFloat();
		codeGen->SimdAddFloat();
		PullLanes(codeGen, dest, destinationOffset);
	}

	void MultiplySubtract(CCodeGen* codeGen, uint32_t dest, uint32_t destinationOffset, uint32_t fsOffset,
	                      uint32_t ftOffset, bool expand)
	{
		// Unlike in MultiplyAdd the order decides the result: ACC must lie below the product. With
		// ACC 10, fs 2 and ft 3 the lane gets 4.
		codeGen->SimdPushRelative(ACC());
		codeGen->SimdPushRelative(fsOffset);
		PushSecond(codeGen, ftOffset, expand);
		codeGen->SimdMulFloat();
		codeGen->SimdSubFloat();
		PullLanes(codeGen, dest, destinationOffset);
	}

	void ITOF0(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		IntegerToFloat(codeGen, dest, ft, fs, 1.0f);
	}

	void ITOF4(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		IntegerToFloat(codeGen, dest, ft, fs, 16.0f);
	}

	void ITOF12(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		IntegerToFloat(codeGen, dest, ft, fs, 4096.0f);
	}

	void ITOF15(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		// 15 fraction bits: the word 16384 becomes 0.5.
		IntegerToFloat(codeGen, dest, ft, fs, 32768.0f);
	}

	void FTOI0(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		FloatToInteger(codeGen, dest, ft, fs, 1.0f);
	}

	void FTOI4(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		FloatToInteger(codeGen, dest, ft, fs, 16.0f);
	}

	void FTOI12(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		FloatToInteger(codeGen, dest, ft, fs, 4096.0f);
	}

	void ABS(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		codeGen->SimdPushRelative(VF(fs));
		codeGen->SimdAbsFloat();
		PullLanes(codeGen, dest, VF(ft));
	}

	void MOVE(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		// VF0 is never written, and the loop below stores without the check in PullLanes.
		if(ft == 0)
		{
			return;
		}
		for(unsigned int component = 0; component < 4; component++)
		{
			if(HasComponent(dest, component))
			{
				// Words move as integers, so the bits arrive unchanged whether they hold a float
				// or an integer.
				codeGen->PushRelative(VF(fs, component));
				codeGen->PullRelative(VF(ft, component));
			}
		}
	}

	// Rotates by one component: (1, 2, 3, 4) becomes (2, 3, 4, 1).
	void MR32(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		if(ft == 0)
		{
			return;
		}
		// In place, x is overwritten before w reads it.
		uint32_t xSource = VF(fs, 0);
		// Only x needs the copy: y, z and w are each read before the loop overwrites them.
		if(ft == fs && HasComponent(dest, 3))
		{
			codeGen->PushRelative(VF(fs, 0));
			codeGen->PullRelative(TEMP);
			xSource = TEMP;
		}
		for(unsigned int component = 0; component < 4; component++)
		{
			if(HasComponent(dest, component))
			{
				codeGen->PushRelative(component == 3 ? xSource : VF(fs, component + 1));
				codeGen->PullRelative(VF(ft, component));
			}
		}
	}

	// Subtracts the second products from ACC, completing what OPMULA began; fd.w is not touched.
	void OPMSUB(CCodeGen* codeGen, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		if(fd == 0)
		{
			// Only the sign of z: 0xFFFFFFFF when below 0.
			codeGen->PushConstant(0);
			PushCrossDifference(codeGen, 2, fs, ft);
			codeGen->FpCmp(CCodeGen::CONDITION_BELOW);
			// The compare leaves 0x80000000 or 0, and the arithmetic shift spreads the top bit
			// over the whole word.
			codeGen->SraConst(31);
			codeGen->PullRelative(SIGN_FLAGS(2));
			return;
		}
		for(unsigned int component = 0; component < 3; component++)
		{
			PushCrossDifference(codeGen, component, fs, ft);
			codeGen->FpPullSingle(VF(fd, component));
		}
	}

	// Moves the older clip flags up by six and puts the new ones in bits 0 to 5, two each for x, y
	// and z. With fs = (5, -5, 0) and ft.w = -2, W is 2: bit 0 (5 > 2) and bit 3 (-5 < -2) are
	// set, giving 0x09.
	void CLIP(CCodeGen* codeGen, uint32_t fs, uint32_t ft)
	{
		// W = |ft.w| waits in the scratch word while the six compares run.
		codeGen->FpPushSingle(VF(ft, 3));
		codeGen->FpAbs();
		codeGen->FpPullSingle(TEMP);
		// Qualified because the plain name means the function inside VuOps. The flags word stays
		// on the stack below the compares.
		codeGen->PushRelative(VuRegisters::CLIP);
		codeGen->ShlConst(6);
		for(unsigned int component = 0; component < 3; component++)
		{
			// W < fs.c
			codeGen->FpPushSingle(VF(fs, component));
			codeGen->FpPushSingle(TEMP);
			codeGen->FpCmp(CCodeGen::CONDITION_BELOW);
			OrCompareBit(codeGen, 2 * component);
			// fs.c < -W
			codeGen->FpPushSingle(TEMP);
			codeGen->FpNeg();
			codeGen->FpPushSingle(VF(fs, component));
			codeGen->FpCmp(CCodeGen::CONDITION_BELOW);
			OrCompareBit(codeGen, 2 * component + 1);
		}
		codeGen->PullRelative(VuRegisters::CLIP);
	}

	void DIV(CCodeGen* codeGen, uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf)
	{
		// A zero divisor of either sign gives the largest single with the
		// sign of the quotient.
		codeGen->PushRelative(VF(ft, ftf));
		// Dropping the sign bit makes -0.0 (0x80000000) compare equal to 0 too.
		codeGen->PushConstant(0x7FFFFFFF);
		codeGen->CommutativeOp(CCodeGen::AndOperation);
		codeGen->PushConstant(0);
		codeGen->Cmp(CCodeGen::CONDITION_EQUAL);
		codeGen->BeginIfElse(true);
		{
			codeGen->PushRelative(VF(fs, fsf));
			codeGen->PushRelative(VF(ft, ftf));
			codeGen->CommutativeOp(CCodeGen::XorOperation);
			codeGen->PushConstant(0x80000000);
			codeGen->CommutativeOp(CCodeGen::AndOperation);
			// With fs = -2.0 (0xC0000000) and ft = +0.0 the sign is 0x80000000 and Q becomes
			// 0xFF7FFFFF. A zero fs gets the same treatment.
			codeGen->PushConstant(0x7F7FFFFF);
			codeGen->CommutativeOp(CCodeGen::OrOperation);
			codeGen->PullRelative(Q);
		}
		// Each arm stores to Q itself, so no value stays on the stack across the branch.
		codeGen->Else();
		{
			codeGen->FpPushSingle(VF(fs, fsf));
			codeGen->FpPushSingle(VF(ft, ftf));
			codeGen->FpDiv();
			codeGen->FpPullSingle(Q);
		}
		codeGen->EndIf();
	}

	// Gives fs / sqrt(ft) as fs times the reciprocal root; fs waits on the stack while the root
	// replaces ft.
	void RSQRT(CCodeGen* codeGen, uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf)
	{
		codeGen->FpPushSingle(VF(fs, fsf));
		codeGen->FpPushSingle(VF(ft, ftf));
		codeGen->FpRsqrt();
		codeGen->FpMul();
		codeGen->FpPullSingle(Q);
	}

	void SQRT(CCodeGen* codeGen, uint32_t ft, uint32_t ftf)
	{
		codeGen->FpPushSingle(VF(ft, ftf));
		codeGen->FpSqrt();
		codeGen->FpPullSingle(Q);
	}

	// Keeps the low 23 bits, the mantissa of a single: 1.5 (0x3FC00000) gives R = 0x400000.
	void RINIT(CCodeGen* codeGen, uint32_t fs, uint32_t fsf)
	{
		codeGen->PushRelative(VF(fs, fsf));
		codeGen->PushConstant(0x7FFFFF);
		codeGen->CommutativeOp(CCodeGen::AndOperation);
		codeGen->PullRelative(R);
	}

	void RXOR(CCodeGen* codeGen, uint32_t fs, uint32_t fsf)
	{
		codeGen->PushRelative(R);
		codeGen->PushRelative(VF(fs, fsf));
		codeGen->CommutativeOp(CCodeGen::XorOperation);
		// Masking after the XOR removes the sign and exponent bits that the VF brings in.
		codeGen->PushConstant(0x7FFFFF);
		codeGen->CommutativeOp(CCodeGen::AndOperation);
		codeGen->PullRelative(R);
	}

	// Advances R, then lets RGET deliver the new value. R changes even when ft is 0, since only
	// RGET checks for VF0.
	void RNEXT(CCodeGen* codeGen, uint32_t dest, uint32_t ft)
	{
		codeGen->PushRelative(R);
		codeGen->PushConstant(0xDEADBEEF);
		codeGen->CommutativeOp(CCodeGen::XorOperation);
		codeGen->PushConstant(0xDEADBEEF);
		codeGen->Add();
		// The sum can exceed 23 bits; the mask restores the range RGET relies on.
		codeGen->PushConstant(0x7FFFFF);
		codeGen->CommutativeOp(CCodeGen::AndOperation);
		codeGen->PullRelative(R);
		RGET(codeGen, dest, ft);
	}

	// Puts the exponent of 1.0 over the 23 bits of R, which gives a float from 1.0 up to but not
	// including 2.0: R = 0x400000 yields 0x3FC00000, or 1.5. Each selected component gets the same
	// value, and R itself is not changed.
	void RGET(CCodeGen* codeGen, uint32_t dest, uint32_t ft)
	{
		if(ft == 0)
		{
			return;
		}
		for(unsigned int component = 0; component < 4; component++)
		{
			if(HasComponent(dest, component))
			{
				codeGen->PushRelative(R);
				codeGen->PushConstant(0x3F800000);
				codeGen->CommutativeOp(CCodeGen::OrOperation);
				codeGen->PullRelative(VF(ft, component));
			}
		}
	}
}
