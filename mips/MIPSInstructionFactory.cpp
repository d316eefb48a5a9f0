/*
 * Shared base of the guest instruction translators: it splits an instruction word into its fields
 * and emits the code-generator steps that address calculation and branches have in common.
 * SetupInstruction has to run first for each word, because the emitters read the address, fields,
 * generator and context it stores. The emitters hand values over on the generator's operand stack,
 * and the branch emitters record their outcome in delayedJumpAddr of the CPU state.
 */
#include "mips/MIPSInstructionFactory.h"
#include <stdexcept>
#include "codegen/CodeGen.h"
#include "mips/MIPSCpu.h"

CMIPSInstructionFactory::CMIPSInstructionFactory(MIPS_REGSIZE regSize)
    : m_regSize(regSize)
{
}

MIPS_REGSIZE CMIPSInstructionFactory::GetRegSize() const
{
	return m_regSize;
}

void CMIPSInstructionFactory::SetupInstruction(uint32_t address, uint32_t opcode, CCodeGen* codeGen, CMIPSCpu* context)
{
	m_address = address;
	m_opcode = opcode;
	m_codeGen = codeGen;
	m_context = context;
	m_rs = static_cast<uint8_t>((opcode >> 21) & 0x1F);
	m_rt = static_cast<uint8_t>((opcode >> 16) & 0x1F);
	m_rd = static_cast<uint8_t>((opcode >> 11) & 0x1F);
	m_sa = static_cast<uint8_t>((opcode >> 6) & 0x1F);
	m_immediate = static_cast<uint16_t>(opcode & 0xFFFF);
}

void CMIPSInstructionFactory::EmitIllegal()
{
	throw std::runtime_error("Illegal instruction.");
}

uint32_t CMIPSInstructionFactory::GetBranchTargetAddress() const
{
	// The offset counts from the delay slot, hence the 4. The unsigned sum wraps, so an offset of
	// -8 at 0x1000 gives 0xFFC.
	return m_address + 4 + static_cast<uint32_t>(CMIPSCpu::GetBranchOffset(m_opcode));
}

void CMIPSInstructionFactory::EmitEffectiveAddress()
{
	if(m_context->addressTranslator == nullptr)
	{
		throw std::runtime_error("No address translator.");
	}
	const CMIPSCpu::ADDRESSTRANSLATION* translation = m_context->addressTranslation;
	// The default translator has a known window description, so it is inlined even when the
	// context supplies none.
	if(translation == nullptr && m_context->addressTranslator == &CMIPSCpu::TranslateAddressDefault)
	{
		translation = &CMIPSCpu::DEFAULT_TRANSLATION;
	}
	if(translation != nullptr)
	{
		// A translator described as windows is computed in place instead of
		// called (it ignores the high word).
		m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::GPR(m_rs, 0));
		if(m_immediate != 0)
		{
			// Sign extension lets Add move backwards: 0xFFFC becomes 0xFFFFFFFC, which subtracts
			// 4.
			m_codeGen->PushConstant(static_cast<uint32_t>(static_cast<int16_t>(m_immediate)));
			m_codeGen->Add();
		}
		m_codeGen->MapWindows(translation->windows, translation->windowCount, translation->mask);
		return;
	}
	// Arguments are pushed in order: context, high word of rs, then low word plus immediate.
	m_codeGen->PushReference(m_context);
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::GPR(m_rs, 1));
	m_codeGen->PushRelative(MIPSCPUSTATE_OFFSET::GPR(m_rs, 0));
	if(m_immediate != 0)
	{
		m_codeGen->PushConstant(static_cast<uint32_t>(static_cast<int16_t>(m_immediate)));
		m_codeGen->Add();
	}
	m_codeGen->Call(reinterpret_cast<const void*>(m_context->addressTranslator), 3, true);
}

void CMIPSInstructionFactory::EmitBranch(bool sense)
{
	// The not-taken value goes in first and is overwritten when the branch is taken. Each push is
	// matched by a pull, so the condition is back on top for BeginIf.
	m_codeGen->PushConstant(1);
	m_codeGen->PullRelative(offsetof(MIPSCPUSTATE, delayedJumpAddr));
	m_codeGen->BeginIf(sense);
	m_codeGen->PushConstant(GetBranchTargetAddress());
	m_codeGen->PullRelative(offsetof(MIPSCPUSTATE, delayedJumpAddr));
	m_codeGen->EndIf();
}

void CMIPSInstructionFactory::EmitBranchLikely(bool sense)
{
	m_codeGen->PushConstant(1);
	m_codeGen->PullRelative(offsetof(MIPSCPUSTATE, delayedJumpAddr));
	m_codeGen->BeginIfElse(sense);
	m_codeGen->PushConstant(GetBranchTargetAddress());
	m_codeGen->PullRelative(offsetof(MIPSCPUSTATE, delayedJumpAddr));
	m_codeGen->Else();
	// Resumes past the delay slot: a branch at 0x1000 continues at 0x1008. The pc must be stored
	// before ExitBlock ends the block.
	m_codeGen->PushConstant(m_address + 8);
	m_codeGen->PullRelative(offsetof(MIPSCPUSTATE, pc));
	m_codeGen->ExitBlock();
	m_codeGen->EndIf();
}
