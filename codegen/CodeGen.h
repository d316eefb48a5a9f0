#pragma once

#include <cstdint>
#include <functional>
#include "codegen/FixedStack.h"
#include "codegen/X86Assembler.h"

namespace Framework
{
	class CStream;
}

// A range of 32-bit values, begin to end inclusive, that CCodeGen::MapWindows
// moves by an offset (added modulo 2^32).
struct VALUEWINDOW
{
	uint32_t begin;
	uint32_t end;
	uint32_t offset;
};

// A compile-time stack machine: translators push operands (constants, words
// of the guest context addressed from EBP, values already in host registers)
// and call operations that emit IA-32/SSE2 code and push their results.
// Constants are folded while compiling and context words are only loaded
// into registers when an instruction needs them there.
class CCodeGen
{
public:
	enum OPERAND_KIND : uint32_t
	{
		OPERAND_REGISTER = 0x8001,
		OPERAND_CONSTANT = 0x8002,
		OPERAND_REFERENCE = 0x8003,
		OPERAND_RELATIVE = 0x8004,
		OPERAND_FP_RELATIVE = 0x8005,
		OPERAND_FP_REGISTER = 0x8006,
		OPERAND_SIMD_RELATIVE = 0x8007,
		OPERAND_SIMD_REGISTER = 0x8008,
	};

	enum CONDITION
	{
		CONDITION_EQUAL = 0,
		CONDITION_NOT_EQUAL = 1,
		CONDITION_BELOW = 2,
		CONDITION_BELOW_OR_EQUAL = 3,
		CONDITION_LESS = 4,
		CONDITION_ABOVE = 5,
		CONDITION_GREATER = 6,
		CONDITION_LESS_OR_EQUAL = 7,
	};

	typedef void (CX86Assembler::*RegRmEmitter)(CX86Assembler::REGISTER, const CX86Assembler::CAddress&);
	typedef void (CX86Assembler::*RmImmEmitter)(const CX86Assembler::CAddress&, uint32_t);
	typedef void (CX86Assembler::*XmmRmEmitter)(CX86Assembler::XMMREGISTER, const CX86Assembler::CAddress&);
	typedef void (CX86Assembler::*XmmImmEmitter)(CX86Assembler::XMMREGISTER, uint8_t);
	typedef void (CX86Assembler::*RmEmitter)(const CX86Assembler::CAddress&);
	typedef std::function<void(CX86Assembler::XMMREGISTER, const CX86Assembler::CAddress&)> FpEmitter;

	struct OPERATION
	{
		RegRmEmitter regRm;
		RmImmEmitter rmImm;
		uint32_t (*fold)(uint32_t, uint32_t);
		bool (*isNeutral)(uint32_t);
	};

	static const OPERATION AddOperation;
	static const OPERATION AdcOperation;
	static const OPERATION AndOperation;
	static const OPERATION CmpOperation;
	static const OPERATION OrOperation;
	static const OPERATION SubOperation;
	static const OPERATION SbbOperation;
	static const OPERATION XorOperation;

	enum
	{
		MAX_REGISTERS = 6,
		MAX_XMM_REGISTERS = 8,
		STACK_WORDS = 256,
	};

	static const CX86Assembler::REGISTER AllocatableRegisters[MAX_REGISTERS];

	CCodeGen();
	virtual ~CCodeGen();

	CCodeGen(const CCodeGen&) = delete;
	CCodeGen& operator=(const CCodeGen&) = delete;

	// Block frame
	void Begin(Framework::CStream* stream);
	void End();
	virtual void ExitBlock();

	// If-blocks
	virtual void BeginIf(bool sense);
	virtual void EndIf();
	virtual void BeginIfElse(bool sense);
	virtual void Else();

	// Operand transfer
	virtual void PushRelative(uint32_t offset);
	virtual void PullRelative(uint32_t offset);
	virtual void Call(const void* function, uint32_t argCount, bool keepResult);
	// Reads size bytes (1, 2 or 4, zero-extended) at the guest address on
	// top of the stack, replacing it with the value: addresses below limit
	// straight from host memory at base, others through the cdecl proxy
	// (context, address). Equivalent to calling the proxy for every address.
	virtual void ReadMemory(const void* proxy, const void* context, const uint8_t* base, uint32_t limit,
	                        unsigned int size);
	// Writes the low size bytes (1, 2 or 4) of the value below the guest
	// address on top of the stack, consuming both: addresses below limit
	// straight into host memory at base, others through the cdecl proxy
	// (context, value, address).
	virtual void WriteMemory(const void* proxy, const void* context, uint8_t* base, uint32_t limit, unsigned int size);
	void PushConstant(uint32_t value);
	void PushRegister(unsigned int registerIndex);
	void PushReference(const void* pointer);
	void Swap();
	void ReduceToRegister();

	// Scalar float transfers
	virtual void FpPushWord(uint32_t offset);
	virtual void FpPushSingle(uint32_t offset);
	virtual void FpPullWordTruncate(uint32_t offset);
	virtual void FpPullSingle(uint32_t offset);
	virtual void FpPushConstant(float value);

	// 128-bit transfers
	virtual void SimdPushRelative(uint32_t offset);
	virtual void SimdPushRelativeExpand(uint32_t offset);
	virtual void SimdUnimplemented();
	virtual void SimdPullRelativeLanes(int32_t offset0, int32_t offset1, int32_t offset2, int32_t offset3);
	virtual void SimdPullRelative(uint32_t offset);

	// 32-bit integer operations
	void Add();
	void Sub();
	void CommutativeOp(const OPERATION& operation);
	void Cmp(CONDITION condition);
	// Replaces the value on top of the stack with value + offset of the
	// first window that holds it, or with value & mask when none does, in
	// a few compares and no call. Meant for a handful of windows: the
	// jumps between them are 8-bit.
	void MapWindows(const VALUEWINDOW* windows, unsigned int count, uint32_t mask);
	// The same on the host, as MapWindows folds a constant.
	static uint32_t MapWindowsValue(const VALUEWINDOW* windows, unsigned int count, uint32_t mask, uint32_t value);
	void Not();
	void SignExt();
	void SignExt8();
	void SignExt16();
	void LeadingSignBitCount();
	void ShlConst(uint8_t amount);
	void SrlConst(uint8_t amount);
	void SraConst(uint8_t amount);
	void Shl();
	void Srl();
	void Sra();
	void MultUnsigned();
	void MultSigned();
	void DivUnsigned();
	void DivSigned();

	// 64-bit integer operations
	void Add64();
	void Sub64();
	void And64();
	void Shl64();
	void Srl64();
	void Shl64Const(uint8_t amount);
	void Srl64Const(uint8_t amount);
	void Sra64Const(uint8_t amount);
	void Cmp64(CONDITION condition);
	void Cmp64Equal();
	void Cmp64Less(bool isSigned, bool orEqual);
	void ApplyOperation(uint32_t kind, uint32_t value, unsigned int registerIndex, const OPERATION& operation);

	// Scalar float operations
	void FpAdd();
	void FpSub();
	void FpMul();
	void FpDiv();
	void FpMax();
	void FpMin();
	void FpSqrt();
	void FpRcpl();
	void FpRsqrt();
	void FpNeg();
	void FpAbs();
	void FpCmp(CONDITION condition);

	// 128-bit operations
	void SimdPushConstantExpand(float value);
	void SimdAdd16();
	void SimdAddFloat();
	void SimdAnd();
	void SimdCmpEq32();
	void SimdCmpGt16();
	void SimdDivFloat();
	void SimdMax16();
	void SimdMaxFloat();
	void SimdMin16();
	void SimdMinFloat();
	void SimdMulFloat();
	void SimdOr();
	void SimdSub8();
	void SimdSub32();
	void SimdSubFloat();
	void SimdXor();
	void SimdUnpackLower8();
	void SimdUnpackLower16();
	void SimdUnpackLower32();
	void SimdUnpackUpper8();
	void SimdUnpackUpper32();
	void SimdWordToFloat();
	void SimdFloatToWordTruncate();
	void SimdShl16(uint8_t amount);
	void SimdSra16(uint8_t amount);
	void SimdSra32(uint8_t amount);
	void SimdSrl16(uint8_t amount);
	void SimdAbsFloat();
	void SimdNot();
	void SimdKeepSign32();
	void SimdIsZero32();
	void SimdPack16To8();
	void SimdPack32To16();
	void SimdAddSaturate32();
	void SimdAddUnsignedSaturate32();
	void SimdSrl256();

	// Register bookkeeping, used by the operations and by subclasses
	unsigned int AllocateRegister();
	unsigned int AllocateByteRegister();
	CX86Assembler::XMMREGISTER AllocateXmmRegister();
	void FreeRegister(unsigned int registerIndex);
	void FreeXmmRegister(CX86Assembler::XMMREGISTER registerId);
	bool IsRegisterAllocated(unsigned int registerIndex) const;
	bool IsXmmRegisterAllocated(CX86Assembler::XMMREGISTER registerId) const;
	bool IsRegisterOnStack(unsigned int registerIndex) const;
	bool FpIsRegisterOnStack(CX86Assembler::XMMREGISTER registerId) const;
	bool SimdIsRegisterOnStack(CX86Assembler::XMMREGISTER registerId) const;
	void LoadRelativeInRegister(uint32_t offset, unsigned int registerIndex);
	void LoadConstantInRegister(uint32_t value, unsigned int registerIndex);
	void CopyRegister(unsigned int destination, unsigned int source);
	void ReplaceEaxOnStack(unsigned int registerIndex);

	// Operand stack: each operand is its value word pushed first, then its
	// kind word, so the top operand's kind is at depth 0.
	CFixedStack<STACK_WORDS> m_Shadow;

protected:
	typedef CX86Assembler::CAddress CAddress;
	typedef CX86Assembler::REGISTER REGISTER;
	typedef CX86Assembler::XMMREGISTER XMMREGISTER;

	static REGISTER Reg(unsigned int registerIndex);
	static CAddress RegAddress(unsigned int registerIndex);
	static CAddress ByteRegAddress(unsigned int registerIndex);
	static CAddress XmmAddress(XMMREGISTER registerId);
	static CAddress ContextAddress(uint32_t offset);

	void PushOperand(uint32_t kind, uint32_t value);
	uint32_t KindAt(uint32_t operandDepth) const;
	uint32_t ValueAt(uint32_t operandDepth) const;
	uint32_t PullOperand(uint32_t kind);
	void PullAny(uint32_t& kind, uint32_t& value);
	void FreeIfUnused(unsigned int registerIndex);
	void FreeXmmIfUnused(XMMREGISTER registerId);
	unsigned int PrepareRegisterForWrite(unsigned int registerIndex);
	unsigned int LoadOperandInNewRegister(uint32_t kind, uint32_t value);
	void LoadOperandInRegister(uint32_t kind, uint32_t value, unsigned int registerIndex);
	void ClaimRegister(unsigned int registerIndex);
	CAddress OperandAddress(uint32_t kind, uint32_t value) const;

	// Emitters of forms the assembler leaves to its user
	void EmitMovRegRm(unsigned int destination, const CAddress& source);
	void EmitMovRmReg(const CAddress& destination, unsigned int source);
	void EmitXorRegReg(unsigned int registerIndex);
	void EmitTestRegReg(unsigned int first, unsigned int second);
	void EmitShiftImm(uint8_t digit, const CAddress& address, uint8_t amount);
	void EmitShiftCl(uint8_t digit, const CAddress& address);
	void EmitSetcc(uint8_t opcode, unsigned int byteRegister);
	void EmitMovzxSelf(unsigned int byteRegister);
	void EmitSsePrefixed(uint8_t prefix, XMMREGISTER registerId, const CAddress& address, uint8_t opcode);
	void EmitMovssLoad(XMMREGISTER registerId, const CAddress& address);
	void EmitMovssStore(const CAddress& address, XMMREGISTER registerId);
	void EmitMovapsLoad(XMMREGISTER registerId, const CAddress& address);
	void EmitMovdRegToXmm(XMMREGISTER registerId, unsigned int registerIndex);
	void EmitShufps(XMMREGISTER destination, XMMREGISTER source, uint8_t order);
	void EmitCvttss2si(unsigned int registerIndex, const CAddress& address);

	void OpenIfBlock(bool sense, uint32_t isIfElse);
	void CheckNoLiveXmmRegisters();
	void SaveVolatileRegisters();

	// Operation families
	void ShiftConst(uint8_t digit, uint8_t amount);
	void ShiftVariable(uint8_t digit);
	void MultCommon(RmEmitter multiply, bool isSigned);
	void DivCommon(RmEmitter divide, bool isSigned);
	void ReduceAndCall(void (CCodeGen::*operation)(uint8_t), uint8_t amount);
	void Shift64Variable(bool left);
	void ShiftRight64Const(uint8_t amount, bool arithmetic);
	void Cmp64EqualWords(bool relativeAgainstConstant);
	void FpBinaryOp(XmmRmEmitter emitter);
	void FpUnaryOp(const FpEmitter& emitter);
	void FpNegate(XMMREGISTER destination, const CAddress& source);
	void FpLoadRelativeInRegister(XMMREGISTER registerId, uint32_t offset);
	void CopyXmmRegister(XMMREGISTER destination, XMMREGISTER source);
	XMMREGISTER FpPrepareDestination(XMMREGISTER registerId);
	XMMREGISTER SimdPrepareDestination(XMMREGISTER registerId);
	void FpCmpCommon(CONDITION condition, XMMREGISTER registerId, const CAddress& address);
	void SimdBinaryOp(XmmRmEmitter emitter);
	void SimdOrderedBinaryOp(XmmRmEmitter emitter);
	void SimdUnaryOp(XmmRmEmitter emitter);
	void SimdShiftOp(XmmImmEmitter emitter, uint8_t amount);
	void SimdLoadRelativeInRegister(XMMREGISTER registerId, uint32_t offset);
	void SimdPullTwoRelative(uint32_t& first, uint32_t& second);
	XMMREGISTER SimdPullRegisterForWrite();
	void SimdFromMachineStack(XMMREGISTER registerId);

	static uint32_t FoldNotImplemented(uint32_t, uint32_t);
	static uint32_t FoldAnd(uint32_t, uint32_t);
	static uint32_t FoldOr(uint32_t, uint32_t);
	static uint32_t FoldXor(uint32_t, uint32_t);
	static bool IsZeroConstant(uint32_t);
	static bool IsNeverNeutral(uint32_t);

	void StreamWriteByte(uint8_t value);
	void StreamWriteAt(uint32_t position, uint8_t value);
	uint32_t StreamTell();

	CX86Assembler m_Assembler;
	CFixedStack<STACK_WORDS> m_IfStack;
	bool m_nRegisterAllocated[MAX_REGISTERS] = {};
	bool m_nXmmRegisterAllocated[MAX_XMM_REGISTERS] = {};
	Framework::CStream* m_stream = nullptr;
};
