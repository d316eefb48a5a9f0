#pragma once

#include <cstdint>

class CCodeGen;

// The vector-unit operations as code-generator sequences, shared by the
// micro-mode instruction set and the EE's COP2 macro mode. The callers
// decode the fields: register numbers, the dest mask (8 x, 4 y, 2 z, 1 w)
// and the component selectors (0 x ... 3 w).
//
// VF0 stays (0, 0, 0, 1): whatever an operation would store there is
// dropped, while the flags an operation produces are still stored.
namespace VuOps
{
	// Lane-wise operations into fd, stored by dest
	void ADD(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft);
	void ADDbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void ADDi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void ADDq(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void SUB(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft);
	void SUBbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void SUBi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void MUL(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft);
	void MULbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void MULi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void MULq(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void MAX(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft);
	void MAXbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void MINI(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft);
	void MINIbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void MINIi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void MADD(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft);
	void MADDbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void MADDq(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);
	void MSUBbc(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t bc);
	void MSUBi(CCodeGen* codeGen, uint32_t dest, uint32_t fd, uint32_t fs);

	// Operations into ACC, stored by dest
	void ADDA(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft);
	void ADDAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc);
	void SUBAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc);
	void MULA(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft);
	void MULAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc);
	void MULAi(CCodeGen* codeGen, uint32_t dest, uint32_t fs);
	void MADDA(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft);
	void MADDAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc);
	void MADDAi(CCodeGen* codeGen, uint32_t dest, uint32_t fs);
	void MSUBAbc(CCodeGen* codeGen, uint32_t dest, uint32_t fs, uint32_t ft, uint32_t bc);
	void MSUBAi(CCodeGen* codeGen, uint32_t dest, uint32_t fs);
	// ACC.x = fs.y * ft.z, ACC.y = fs.z * ft.x, ACC.z = fs.x * ft.y; ACC.w kept.
	void OPMULA(CCodeGen* codeGen, uint32_t fs, uint32_t ft);

	// The shared helpers, on register-block offsets: the second operand is
	// the vector at ftOffset, or the single there in every lane (expand).
	void AddToAcc(CCodeGen* codeGen, uint32_t dest, uint32_t fsOffset, uint32_t ftOffset, bool expand);
	// destination = ACC + fs * ft (the product first, then the sum)
	void MultiplyAdd(CCodeGen* codeGen, uint32_t dest, uint32_t destinationOffset, uint32_t fsOffset, uint32_t ftOffset,
	                 bool expand);
	// destination = ACC - fs * ft
	void MultiplySubtract(CCodeGen* codeGen, uint32_t dest, uint32_t destinationOffset, uint32_t fsOffset,
	                      uint32_t ftOffset, bool expand);

	// Conversions and moves into ft, stored by dest
	void ITOF0(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void ITOF4(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void ITOF12(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void ITOF15(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void FTOI0(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void FTOI4(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void FTOI12(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void ABS(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void MOVE(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);
	void MR32(CCodeGen* codeGen, uint32_t dest, uint32_t ft, uint32_t fs);

	// fd.xyz = ACC.xyz - the cross terms, in the order x, y, z; fd.w kept.
	// Into VF0 only the sign word of z is produced.
	void OPMSUB(CCodeGen* codeGen, uint32_t fd, uint32_t fs, uint32_t ft);
	void CLIP(CCodeGen* codeGen, uint32_t fs, uint32_t ft);
	void DIV(CCodeGen* codeGen, uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf);
	void RSQRT(CCodeGen* codeGen, uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf);
	void SQRT(CCodeGen* codeGen, uint32_t ft, uint32_t ftf);
	void RINIT(CCodeGen* codeGen, uint32_t fs, uint32_t fsf);
	void RXOR(CCodeGen* codeGen, uint32_t fs, uint32_t fsf);
	void RNEXT(CCodeGen* codeGen, uint32_t dest, uint32_t ft);
	void RGET(CCodeGen* codeGen, uint32_t dest, uint32_t ft);
}
