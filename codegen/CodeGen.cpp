/*
 * Emits 32-bit x86 code from operations on a compile-time operand stack. Callers push constants,
 * context offsets, pointers or registers; code is written only when an operation needs it, and the
 * shadow stack records where each value is. A register may back several operands at once, so it is
 * freed only when no operand names it. Begin sets the stream and clears this state, and End writes
 * the final return. EBP points at the context throughout, as CBlockRunner sets it up.
 */
#include "codegen/CodeGen.h"
#include <stdexcept>
#include "framework/Stream.h"

using namespace std::placeholders;

// Register numbers in this class are indexes into this table, not hardware codes: index 3 is EBX.
// The order matters: 0 to 2 may be changed by a called function, 3 to 5 survive it, and 0 to 3
// have byte forms. EBP holds the context and ESP the stack, so neither is listed.
const CX86Assembler::REGISTER CCodeGen::AllocatableRegisters[MAX_REGISTERS] = {
    CX86Assembler::rAX, CX86Assembler::rCX, CX86Assembler::rDX,
    CX86Assembler::rBX, CX86Assembler::rSI, CX86Assembler::rDI,
};

// The assembler writes through these three functions and holds no stream of its own, so each Begin
// can choose another one.
CCodeGen::CCodeGen()
    : m_Assembler(std::bind(&CCodeGen::StreamWriteByte, this, _1), std::bind(&CCodeGen::StreamWriteAt, this, _1, _2),
                  std::bind(&CCodeGen::StreamTell, this))
{
}

CCodeGen::~CCodeGen() = default;

// Output

void CCodeGen::StreamWriteByte(uint8_t value)
{
	// Without a stream the byte is dropped.
	if(m_stream != nullptr)
	{
		m_stream->Write(&value, 1);
	}
}

void CCodeGen::StreamWriteAt(uint32_t position, uint8_t value)
{
	if(m_stream == nullptr)
	{
		return;
	}
	// Overwrites one byte elsewhere in the code, then goes back, so that the next byte still lands
	// where writing had stopped.
	uint64_t current = m_stream->Tell();
	m_stream->Seek(position, Framework::FromStart);
	m_stream->Write(&value, 1);
	m_stream->Seek(static_cast<int64_t>(current), Framework::FromStart);
}

uint32_t CCodeGen::StreamTell()
{
	return m_stream != nullptr ? static_cast<uint32_t>(m_stream->Tell()) : 0;
}

// Block frame

void CCodeGen::Begin(Framework::CStream* stream)
{
	// The stream is borrowed and must stay alive while code is written to it.
	m_stream = stream;
	for(auto& allocated : m_nRegisterAllocated)
	{
		allocated = false;
	}
	for(auto& allocated : m_nXmmRegisterAllocated)
	{
		allocated = false;
	}
	m_Shadow.Reset();
}

void CCodeGen::End()
{
	// A near return, back to the call in CBlockRunner::CallCode. The machine stack must be level
	// here, so code that pushes arguments also removes them.
	m_Assembler.WriteByte(0xC3);
}

void CCodeGen::ExitBlock()
{
	// The same return in the middle of a block; the code emitted after it is reached only by a
	// jump past it.
	m_Assembler.WriteByte(0xC3);
}

// Addresses and operands

CX86Assembler::REGISTER CCodeGen::Reg(unsigned int registerIndex)
{
	return AllocatableRegisters[registerIndex];
}

CX86Assembler::CAddress CCodeGen::RegAddress(unsigned int registerIndex)
{
	return CX86Assembler::MakeRegisterAddress(Reg(registerIndex));
}

CX86Assembler::CAddress CCodeGen::ByteRegAddress(unsigned int registerIndex)
{
	return CX86Assembler::MakeByteRegisterAddress(Reg(registerIndex));
}

CX86Assembler::CAddress CCodeGen::XmmAddress(XMMREGISTER registerId)
{
	return CX86Assembler::MakeXmmRegisterAddress(registerId);
}

CX86Assembler::CAddress CCodeGen::ContextAddress(uint32_t offset)
{
	return CX86Assembler::MakeIndRegOffAddress(CX86Assembler::rBP, offset);
}

void CCodeGen::PushOperand(uint32_t kind, uint32_t value)
{
	// An operand takes two words, the value below and the kind on top. The operand at depth 1
	// therefore has its kind at word 2 and its value at word 3.
	m_Shadow.Push(value);
	m_Shadow.Push(kind);
}

uint32_t CCodeGen::KindAt(uint32_t operandDepth) const
{
	return m_Shadow.GetAt(operandDepth * 2);
}

uint32_t CCodeGen::ValueAt(uint32_t operandDepth) const
{
	return m_Shadow.GetAt(operandDepth * 2 + 1);
}

uint32_t CCodeGen::PullOperand(uint32_t kind)
{
	// Taking an operand as the wrong kind would read, say, a constant as a register index, so a
	// mismatch throws.
	if(m_Shadow.Pull() != kind)
	{
		throw std::runtime_error("Stack consistency error.");
	}
	return m_Shadow.Pull();
}

void CCodeGen::PullAny(uint32_t& kind, uint32_t& value)
{
	kind = m_Shadow.Pull();
	value = m_Shadow.Pull();
}

CX86Assembler::CAddress CCodeGen::OperandAddress(uint32_t kind, uint32_t value) const
{
	// Only registers and context slots can be addressed by an instruction; constants and pointers
	// have to be loaded first.
	switch(kind)
	{
	case OPERAND_REGISTER:
		return RegAddress(value);
	case OPERAND_RELATIVE:
		return ContextAddress(value);
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

void CCodeGen::PushRelative(uint32_t offset)
{
	PushOperand(OPERAND_RELATIVE, offset);
}

void CCodeGen::PushConstant(uint32_t value)
{
	PushOperand(OPERAND_CONSTANT, value);
}

void CCodeGen::PushRegister(unsigned int registerIndex)
{
	PushOperand(OPERAND_REGISTER, registerIndex);
}

void CCodeGen::PushReference(const void* pointer)
{
	PushOperand(OPERAND_REFERENCE, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

void CCodeGen::Swap()
{
	uint32_t topKind = m_Shadow.Pull();
	uint32_t topValue = m_Shadow.Pull();
	uint32_t secondKind = m_Shadow.Pull();
	uint32_t secondValue = m_Shadow.Pull();
	// The old top is pushed first and so ends up below. No code is emitted, only the records
	// change places.
	PushOperand(topKind, topValue);
	PushOperand(secondKind, secondValue);
}

void CCodeGen::ReduceToRegister()
{
	// Emits a load for a context slot; constants and registers stay as they are.
	if(KindAt(0) == OPERAND_RELATIVE)
	{
		uint32_t offset = PullOperand(OPERAND_RELATIVE);
		unsigned int registerIndex = AllocateRegister();
		LoadRelativeInRegister(offset, registerIndex);
		PushRegister(registerIndex);
	}
}

void CCodeGen::PullRelative(uint32_t offset)
{
	switch(KindAt(0))
	{
	case OPERAND_REGISTER:
	{
		unsigned int registerIndex = PullOperand(OPERAND_REGISTER);
		EmitMovRmReg(ContextAddress(offset), registerIndex);
		// Another operand may still name this register, so it is not freed outright.
		FreeIfUnused(registerIndex);
		break;
	}
	case OPERAND_CONSTANT:
	{
		uint32_t value = PullOperand(OPERAND_CONSTANT);
		unsigned int registerIndex = AllocateRegister();
		LoadConstantInRegister(value, registerIndex);
		EmitMovRmReg(ContextAddress(offset), registerIndex);
		FreeRegister(registerIndex);
		break;
	}
	case OPERAND_RELATIVE:
	{
		uint32_t source = PullOperand(OPERAND_RELATIVE);
		unsigned int registerIndex = AllocateRegister();
		LoadRelativeInRegister(source, registerIndex);
		// x86 has no move from memory to memory: the slot is loaded, pushed as a register, and
		// stored by the register case above.
		PushRegister(registerIndex);
		PullRelative(offset);
		break;
	}
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

// Host function call

void CCodeGen::Call(const void* function, uint32_t argCount, bool keepResult)
{
	// The arguments are taken from the top down and pushed in that order, so the operand on top
	// becomes the last C argument. With (context, address) on the shadow stack the function
	// receives context first and address second.
	CheckNoLiveXmmRegisters();

	for(uint32_t i = 0; i < argCount; i++)
	{
		uint32_t kind = 0;
		uint32_t value = 0;
		PullAny(kind, value);
		switch(kind)
		{
		case OPERAND_RELATIVE:
			// Opcode FF with digit 6 pushes a memory operand directly, with no register in
			// between.
			m_Assembler.WriteOpDigitRm(ContextAddress(value), 0xFF, 6);
			break;
		case OPERAND_REGISTER:
			// Freeing changes only the records; the register still holds its value for the push
			// that follows.
			FreeIfUnused(value);
			m_Assembler.PushReg(Reg(value));
			break;
		case OPERAND_CONSTANT:
		case OPERAND_REFERENCE:
			// 0x68 pushes the 32-bit immediate written after it.
			m_Assembler.WriteByte(0x68);
			m_Assembler.WriteDWord(value);
			break;
		default:
			throw std::runtime_error("Unsupported operand type.");
		}
	}

	// Done after the pushes, so a register that held nothing but an argument is already free and
	// needs no move.
	SaveVolatileRegisters();

	// The volatile registers have just been emptied, so this is EAX. It holds the function's
	// address only until the call returns.
	unsigned int callRegister = AllocateRegister();
	m_Assembler.MovRegImm(Reg(callRegister), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function)));
	m_Assembler.WriteOpDigitRm(RegAddress(callRegister), 0xFF, 2);
	if(argCount != 0)
	{
		// The caller removes the arguments: three of them are 12 bytes.
		m_Assembler.AddRmImm(CX86Assembler::MakeRegisterAddress(CX86Assembler::rSP), argCount * 4);
	}
	FreeRegister(callRegister);

	if(keepResult)
	{
		// The result is in EAX, index 0, which holds no live value at this point.
		m_nRegisterAllocated[0] = true;
		PushRegister(0);
	}
}

void CCodeGen::CheckNoLiveXmmRegisters()
{
	// A host function may change every XMM register.
	for(unsigned int i = 0; i < MAX_XMM_REGISTERS; i++)
	{
		if(m_nXmmRegisterAllocated[i])
		{
			throw std::runtime_error("XMM registers are live across a call.");
		}
	}
}

void CCodeGen::SaveVolatileRegisters()
{
	// EAX, ECX and EDX belong to a callee; live values move to EBX, ESI or EDI.
	for(unsigned int volatileIndex = 0; volatileIndex < 3; volatileIndex++)
	{
		if(!m_nRegisterAllocated[volatileIndex])
		{
			continue;
		}
		// Only EBX, ESI and EDI are tried; there is no spilling to memory, so a fourth live value
		// fails the generation.
		unsigned int savedIndex = 3;
		while(savedIndex < MAX_REGISTERS && m_nRegisterAllocated[savedIndex])
		{
			savedIndex++;
		}
		if(savedIndex == MAX_REGISTERS)
		{
			throw std::runtime_error("All registers exhausted.");
		}
		m_nRegisterAllocated[savedIndex] = true;
		CopyRegister(savedIndex, volatileIndex);
		// Each operand that names the moved register is corrected, duplicates included. An index
		// held outside the shadow stack is not, so callers pull their operands after this.
		for(uint32_t depth = 0; depth < m_Shadow.GetCount() / 2; depth++)
		{
			if(KindAt(depth) == OPERAND_REGISTER && ValueAt(depth) == volatileIndex)
			{
				m_Shadow.SetAt(depth * 2 + 1, savedIndex);
			}
		}
		m_nRegisterAllocated[volatileIndex] = false;
	}
}

void CCodeGen::ReadMemory(const void* proxy, const void* context, const uint8_t* base, uint32_t limit,
                          unsigned int size)
{
	// Inside an if-block the labels of the fast path can't be resolved, and
	// an address known now needs no test: plain proxy calls.
	if(m_IfStack.GetCount() != 0 || base == nullptr || KindAt(0) == OPERAND_CONSTANT)
	{
		// Puts the context below the address, the order in which Call hands them to the proxy as
		// (context, address).
		PushReference(context);
		Swap();
		Call(proxy, 2, true);
		return;
	}
	CheckNoLiveXmmRegisters();
	// Both paths must leave the registers alike: the call's would be moved
	// out of EAX, ECX and EDX, so move them before the test.
	SaveVolatileRegisters();
	uint32_t kind = 0, value = 0;
	PullAny(kind, value);
	unsigned int address = 0;
	if(kind == OPERAND_REGISTER)
	{
		address = value;
	}
	else
	{
		// Picked from EBX, ESI and EDI, because EAX is needed for the result and for the proxy's
		// address.
		address = 3;
		while(address < MAX_REGISTERS && m_nRegisterAllocated[address])
		{
			address++;
		}
		if(address == MAX_REGISTERS)
		{
			throw std::runtime_error("All registers exhausted.");
		}
		ClaimRegister(address);
		LoadOperandInRegister(kind, value, address);
	}
	// A call returns its value in EAX, so the direct load uses it too and both paths end with the
	// same register.
	const unsigned int result = 0;
	ClaimRegister(result);

	CX86Assembler::LABEL slow = m_Assembler.CreateLabel();
	CX86Assembler::LABEL done = m_Assembler.CreateLabel();
	// The comparison is unsigned: with a limit of 0x1000, address 0x0FFC is read directly, while
	// 0x1000 and 0xFFFFFFFC go to the proxy.
	m_Assembler.CmpRmImm(RegAddress(address), limit);
	m_Assembler.JaeLabel(slow);
	// The base is written into the code as the displacement, so the memory must stay at that place
	// for as long as the code is run.
	CAddress hostAddress =
	    CX86Assembler::MakeIndRegOffAddress(Reg(address), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)));
	switch(size)
	{
	case 1:
		m_Assembler.MovzxRegRm8(Reg(result), hostAddress);
		break;
	case 2:
		// 0F B7 loads 16 bits and clears the upper half, as the byte case does for its upper 24
		// bits.
		m_Assembler.WriteByte(0x0F);
		m_Assembler.WriteOpRegRm(Reg(result), hostAddress, 0xB7);
		break;
	default:
		EmitMovRegRm(result, hostAddress);
		break;
	}
	m_Assembler.JmpLabel(done);
	m_Assembler.BindLabel(slow);
	// Arguments go in from last to first: the address, then the context.
	m_Assembler.PushReg(Reg(address));
	m_Assembler.WriteByte(0x68);
	m_Assembler.WriteDWord(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
	// EAX can carry the proxy's address, as it holds no result before the call.
	m_Assembler.MovRegImm(Reg(result), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(proxy)));
	m_Assembler.WriteOpDigitRm(RegAddress(result), 0xFF, 2);
	m_Assembler.AddRmImm(CX86Assembler::MakeRegisterAddress(CX86Assembler::rSP), 8);
	m_Assembler.BindLabel(done);
	m_Assembler.ResolveLabelReferences();

	// The address register stays allocated if another operand still names it; the slow path's call
	// preserves it.
	FreeIfUnused(address);
	PushRegister(result);
}

void CCodeGen::WriteMemory(const void* proxy, const void* context, uint8_t* base, uint32_t limit, unsigned int size)
{
	if(m_IfStack.GetCount() != 0 || base == nullptr || KindAt(0) == OPERAND_CONSTANT)
	{
		// (value, address) become the proxy's (context, value, address).
		uint32_t addressKind = 0, addressValue = 0;
		PullAny(addressKind, addressValue);
		// From (value, address) the address is lifted off, the context goes under the value, and
		// the address returns on top.
		PushReference(context);
		Swap();
		PushOperand(addressKind, addressValue);
		Call(proxy, 3, false);
		return;
	}
	CheckNoLiveXmmRegisters();
	// Both operands are still on the shadow stack here, so their register indexes are corrected by
	// any move.
	SaveVolatileRegisters();
	uint32_t addressKind = 0, addressValue = 0, valueKind = 0, valueValue = 0;
	PullAny(addressKind, addressValue);
	PullAny(valueKind, valueValue);
	unsigned int address = 0;
	if(addressKind == OPERAND_REGISTER)
	{
		address = addressValue;
	}
	else
	{
		// Pulling the value did not clear its allocation flag, so this search can't pick the
		// register that holds it.
		address = 3;
		while(address < MAX_REGISTERS && m_nRegisterAllocated[address])
		{
			address++;
		}
		if(address == MAX_REGISTERS)
		{
			throw std::runtime_error("All registers exhausted.");
		}
		ClaimRegister(address);
		LoadOperandInRegister(addressKind, addressValue, address);
	}
	// The value goes through EAX: free after the move above, byte-capable,
	// and pushed as an argument before the call needs EAX.
	const unsigned int value = 0;
	ClaimRegister(value);
	if(valueKind == OPERAND_REGISTER)
	{
		CopyRegister(value, valueValue);
		// Value and address may share one register, which is then marked free here already. That
		// does no harm, since nothing is allocated before its last use below.
		FreeIfUnused(valueValue);
	}
	else
	{
		LoadOperandInRegister(valueKind, valueValue, value);
	}

	CX86Assembler::LABEL slow = m_Assembler.CreateLabel();
	CX86Assembler::LABEL done = m_Assembler.CreateLabel();
	m_Assembler.CmpRmImm(RegAddress(address), limit);
	m_Assembler.JaeLabel(slow);
	CAddress hostAddress =
	    CX86Assembler::MakeIndRegOffAddress(Reg(address), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)));
	switch(size)
	{
	case 1:
		// Opcode 0x88 stores the low byte, AL. ESI and EDI have no such byte form.
		m_Assembler.WriteOpRegRm(Reg(value), hostAddress, 0x88);
		break;
	case 2:
		// The 0x66 prefix narrows the store that follows to 16 bits.
		m_Assembler.WriteByte(0x66);
		EmitMovRmReg(hostAddress, value);
		break;
	default:
		EmitMovRmReg(hostAddress, value);
		break;
	}
	m_Assembler.JmpLabel(done);
	m_Assembler.BindLabel(slow);
	// Last argument first: address, value, context. The 12 bytes are removed after the call.
	m_Assembler.PushReg(Reg(address));
	m_Assembler.PushReg(Reg(value));
	m_Assembler.WriteByte(0x68);
	m_Assembler.WriteDWord(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
	m_Assembler.MovRegImm(Reg(value), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(proxy)));
	m_Assembler.WriteOpDigitRm(RegAddress(value), 0xFF, 2);
	m_Assembler.AddRmImm(CX86Assembler::MakeRegisterAddress(CX86Assembler::rSP), 12);
	m_Assembler.BindLabel(done);
	m_Assembler.ResolveLabelReferences();

	FreeRegister(value);
	FreeIfUnused(address);
}

// If-blocks

void CCodeGen::BeginIf(bool sense)
{
	OpenIfBlock(sense, 0);
}

void CCodeGen::BeginIfElse(bool sense)
{
	OpenIfBlock(sense, 1);
}

// Emits the jump that skips the body. Registers and shadow operands are not saved per branch, so
// the paths that meet again must leave them alike.
void CCodeGen::OpenIfBlock(bool sense, uint32_t isIfElse)
{
	if(KindAt(0) == OPERAND_RELATIVE)
	{
		ReduceToRegister();
	}
	CX86Assembler::LABEL label = m_Assembler.CreateLabel();
	switch(KindAt(0))
	{
	case OPERAND_REGISTER:
	{
		unsigned int registerIndex = PullOperand(OPERAND_REGISTER);
		// Testing a register against itself sets the zero flag when it is 0. With sense true the
		// body runs for a nonzero value, so zero jumps over it.
		EmitTestRegReg(registerIndex, registerIndex);
		FreeIfUnused(registerIndex);
		if(sense)
		{
			m_Assembler.JeLabel(label);
		}
		else
		{
			m_Assembler.JneLabel(label);
		}
		break;
	}
	case OPERAND_CONSTANT:
	{
		// A known condition either skips the body always or never.
		uint32_t value = PullOperand(OPERAND_CONSTANT);
		// Value 0 with sense true jumps over the body; value 5 with sense true falls into it. The
		// body is emitted in both cases.
		if((value == 0) == sense)
		{
			m_Assembler.JmpLabel(label);
		}
		break;
	}
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
	// The label lies below the flag, so Else and EndIf pull the flag first.
	m_IfStack.Push(label);
	m_IfStack.Push(isIfElse);
}

void CCodeGen::Else()
{
	m_IfStack.Pull();
	CX86Assembler::LABEL pending = m_IfStack.Pull();
	CX86Assembler::LABEL end = m_Assembler.CreateLabel();
	// Ends the first body by jumping over the second, whose start is the label the condition jumps
	// to. The new end label takes its place on the stack, so EndIf closes both forms in the same
	// way.
	m_Assembler.JmpLabel(end);
	m_Assembler.BindLabel(pending);
	m_IfStack.Push(end);
	m_IfStack.Push(0);
}

void CCodeGen::EndIf()
{
	m_IfStack.Pull();
	CX86Assembler::LABEL pending = m_IfStack.Pull();
	m_Assembler.BindLabel(pending);
	m_Assembler.ResolveLabelReferences();
}

// Registers

unsigned int CCodeGen::AllocateRegister()
{
	// The lowest free index wins, so EAX, ECX and EDX are handed out before the registers that
	// survive a call.
	for(unsigned int i = 0; i < MAX_REGISTERS; i++)
	{
		if(!m_nRegisterAllocated[i])
		{
			m_nRegisterAllocated[i] = true;
			return i;
		}
	}
	throw std::runtime_error("All registers exhausted.");
}

unsigned int CCodeGen::AllocateByteRegister()
{
	// Stops at EBX: in a byte instruction the codes of ESI and EDI mean DH and BH.
	for(unsigned int i = 0; i < 4; i++)
	{
		if(!m_nRegisterAllocated[i])
		{
			m_nRegisterAllocated[i] = true;
			return i;
		}
	}
	throw std::runtime_error("All registers exhausted.");
}

CX86Assembler::XMMREGISTER CCodeGen::AllocateXmmRegister()
{
	for(unsigned int i = 0; i < MAX_XMM_REGISTERS; i++)
	{
		if(!m_nXmmRegisterAllocated[i])
		{
			m_nXmmRegisterAllocated[i] = true;
			return static_cast<XMMREGISTER>(i);
		}
	}
	throw std::runtime_error("All registers exhausted.");
}

void CCodeGen::FreeRegister(unsigned int registerIndex)
{
	m_nRegisterAllocated[registerIndex] = false;
}

void CCodeGen::FreeXmmRegister(XMMREGISTER registerId)
{
	m_nXmmRegisterAllocated[registerId] = false;
}

bool CCodeGen::IsRegisterAllocated(unsigned int registerIndex) const
{
	return m_nRegisterAllocated[registerIndex];
}

bool CCodeGen::IsXmmRegisterAllocated(XMMREGISTER registerId) const
{
	return m_nXmmRegisterAllocated[registerId];
}

void CCodeGen::ClaimRegister(unsigned int registerIndex)
{
	// Takes the register without asking whether it is free; the caller has to know that.
	m_nRegisterAllocated[registerIndex] = true;
}

static bool IsKindOnStack(const CFixedStack<CCodeGen::STACK_WORDS>& stack, uint32_t kind, uint32_t value)
{
	// Steps by two words, so that a value is never compared as if it were a kind.
	for(uint32_t depth = 0; depth < stack.GetCount(); depth += 2)
	{
		if(stack.GetAt(depth) == kind && stack.GetAt(depth + 1) == value)
		{
			return true;
		}
	}
	return false;
}

bool CCodeGen::IsRegisterOnStack(unsigned int registerIndex) const
{
	return IsKindOnStack(m_Shadow, OPERAND_REGISTER, registerIndex);
}

bool CCodeGen::FpIsRegisterOnStack(XMMREGISTER registerId) const
{
	return IsKindOnStack(m_Shadow, OPERAND_FP_REGISTER, registerId);
}

bool CCodeGen::SimdIsRegisterOnStack(XMMREGISTER registerId) const
{
	return IsKindOnStack(m_Shadow, OPERAND_SIMD_REGISTER, registerId);
}

void CCodeGen::FreeIfUnused(unsigned int registerIndex)
{
	// The operand being consumed must have been pulled before, or it would count as a use itself.
	if(!IsRegisterOnStack(registerIndex))
	{
		FreeRegister(registerIndex);
	}
}

void CCodeGen::FreeXmmIfUnused(XMMREGISTER registerId)
{
	// An XMM register can be on the stack as a scalar or as a vector operand, so both kinds are
	// checked.
	if(!FpIsRegisterOnStack(registerId) && !SimdIsRegisterOnStack(registerId))
	{
		FreeXmmRegister(registerId);
	}
}

unsigned int CCodeGen::PrepareRegisterForWrite(unsigned int registerIndex)
{
	// Operands on the stack must keep their value, so a register they share is copied and the copy
	// is changed. The caller has to go on with the returned index.
	if(!IsRegisterOnStack(registerIndex))
	{
		return registerIndex;
	}
	unsigned int copy = AllocateRegister();
	CopyRegister(copy, registerIndex);
	return copy;
}

void CCodeGen::LoadRelativeInRegister(uint32_t offset, unsigned int registerIndex)
{
	EmitMovRegRm(registerIndex, ContextAddress(offset));
}

void CCodeGen::LoadConstantInRegister(uint32_t value, unsigned int registerIndex)
{
	if(value == 0)
	{
		// XOR is shorter than a move but changes the flags, so a zero must not be loaded between a
		// comparison and the instruction that uses its result.
		EmitXorRegReg(registerIndex);
	}
	else
	{
		m_Assembler.MovRegImm(Reg(registerIndex), value);
	}
}

void CCodeGen::CopyRegister(unsigned int destination, unsigned int source)
{
	EmitMovRegRm(destination, RegAddress(source));
}

void CCodeGen::ReplaceEaxOnStack(unsigned int registerIndex)
{
	// Only the records change: no move is emitted and the allocation flags stay as they are, so
	// the caller sees to both.
	for(uint32_t depth = 0; depth < m_Shadow.GetCount() / 2; depth++)
	{
		if(KindAt(depth) == OPERAND_REGISTER && ValueAt(depth) == 0)
		{
			m_Shadow.SetAt(depth * 2 + 1, registerIndex);
		}
	}
}

void CCodeGen::LoadOperandInRegister(uint32_t kind, uint32_t value, unsigned int registerIndex)
{
	switch(kind)
	{
	case OPERAND_RELATIVE:
		LoadRelativeInRegister(value, registerIndex);
		break;
	case OPERAND_CONSTANT:
		LoadConstantInRegister(value, registerIndex);
		break;
	case OPERAND_REGISTER:
		// A value already in place needs no code and its register stays allocated; otherwise the
		// source is given up unless an operand still names it.
		if(value != registerIndex)
		{
			CopyRegister(registerIndex, value);
			FreeIfUnused(value);
		}
		break;
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

unsigned int CCodeGen::LoadOperandInNewRegister(uint32_t kind, uint32_t value)
{
	// The operand's own register is still marked as allocated, so a register operand ends up
	// copied to a different one.
	unsigned int registerIndex = AllocateRegister();
	LoadOperandInRegister(kind, value, registerIndex);
	return registerIndex;
}

// Emitters

void CCodeGen::EmitMovRegRm(unsigned int destination, const CAddress& source)
{
	m_Assembler.WriteOpRegRm(Reg(destination), source, 0x8B);
}

void CCodeGen::EmitMovRmReg(const CAddress& destination, unsigned int source)
{
	// Opcode 0x89 stores: the register field is the source here, while for 0x8B above it is the
	// destination.
	m_Assembler.WriteOpRegRm(Reg(source), destination, 0x89);
}

void CCodeGen::EmitXorRegReg(unsigned int registerIndex)
{
	m_Assembler.WriteOpRegRm(Reg(registerIndex), RegAddress(registerIndex), 0x31);
}

void CCodeGen::EmitTestRegReg(unsigned int first, unsigned int second)
{
	m_Assembler.WriteOpRegRm(Reg(second), RegAddress(first), 0x85);
}

void CCodeGen::EmitShiftImm(uint8_t digit, const CAddress& address, uint8_t amount)
{
	// The digit selects the operation, for example 4 for a left shift, 5 for a logical and 7 for
	// an arithmetic right shift.
	m_Assembler.WriteOpDigitRm(address, 0xC1, digit);
	m_Assembler.WriteByte(amount);
}

void CCodeGen::EmitShiftCl(uint8_t digit, const CAddress& address)
{
	// The amount is taken from CL, so the caller must have it in ECX, index 1. The processor uses
	// its low five bits.
	m_Assembler.WriteOpDigitRm(address, 0xD3, digit);
}

void CCodeGen::EmitSetcc(uint8_t opcode, unsigned int byteRegister)
{
	// SETcc writes one byte and leaves the other 24 bits alone; EmitMovzxSelf clears them. The
	// index must be 0 to 3.
	m_Assembler.WriteByte(0x0F);
	m_Assembler.WriteOpDigitRm(ByteRegAddress(byteRegister), opcode, 0);
}

void CCodeGen::EmitMovzxSelf(unsigned int byteRegister)
{
	m_Assembler.MovzxRegRm8(Reg(byteRegister), ByteRegAddress(byteRegister));
}

void CCodeGen::EmitSsePrefixed(uint8_t prefix, XMMREGISTER registerId, const CAddress& address, uint8_t opcode)
{
	if(prefix != 0)
	{
		// A prefix has to stand before the 0F byte; 0 means the instruction has none.
		m_Assembler.WriteByte(prefix);
	}
	m_Assembler.WriteByte(0x0F);
	m_Assembler.WriteXmmOpRegRm(registerId, address, opcode);
}

void CCodeGen::EmitMovssLoad(XMMREGISTER registerId, const CAddress& address)
{
	EmitSsePrefixed(0xF3, registerId, address, 0x10);
}

void CCodeGen::EmitMovssStore(const CAddress& address, XMMREGISTER registerId)
{
	// A store keeps the XMM register in the register field as a load does; only the opcode gives
	// the direction.
	EmitSsePrefixed(0xF3, registerId, address, 0x11);
}

void CCodeGen::EmitMovapsLoad(XMMREGISTER registerId, const CAddress& address)
{
	// MOVAPS faults on memory that is not aligned to 16 bytes.
	EmitSsePrefixed(0x00, registerId, address, 0x28);
}

void CCodeGen::EmitMovdRegToXmm(XMMREGISTER registerId, unsigned int registerIndex)
{
	EmitSsePrefixed(0x66, registerId, RegAddress(registerIndex), 0x6E);
}

void CCodeGen::EmitShufps(XMMREGISTER destination, XMMREGISTER source, uint8_t order)
{
	// The two low lanes come from the destination and the two high ones from the source. With one
	// register as both, order 0 copies lane 0 to all four.
	EmitSsePrefixed(0x00, destination, XmmAddress(source), 0xC6);
	m_Assembler.WriteByte(order);
}

void CCodeGen::EmitCvttss2si(unsigned int registerIndex, const CAddress& address)
{
	// The destination is a general register, cast because the emitter takes an XMM number; only
	// its code reaches the instruction. Fractions are cut off toward zero, and a value out of
	// range gives 0x80000000.
	EmitSsePrefixed(0xF3, static_cast<XMMREGISTER>(Reg(registerIndex)), address, 0x2C);
}
