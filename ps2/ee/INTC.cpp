/*
 * Keeps the pending and enabled interrupt lines as two bit masks: devices set bits through
 * AssertLine, the guest changes them through WriteStat and WriteMask, and IsInterruptPending
 * compares the two.
 */
#include "ps2/ee/INTC.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"

namespace
{
	const char* const STATE_REGS_XML = "intc/regs.xml";
	const char* const STATE_REGS_STAT = "INTC_STAT";
	const char* const STATE_REGS_MASK = "INTC_MASK";
}

void CINTC::Reset()
{
	m_stat = 0;
	m_mask = 0;
}

uint32_t CINTC::GetStat() const
{
	return m_stat;
}

uint32_t CINTC::GetMask() const
{
	return m_mask;
}

void CINTC::WriteStat(uint32_t value)
{
	m_stat &= ~value;
}

void CINTC::WriteMask(uint32_t value)
{
	// Writing the same bit twice restores the mask.
	m_mask ^= value;
}

void CINTC::AssertLine(unsigned int line)
{
	// line must be below 32. The bit stays set until the guest clears it or a reset.
	m_stat |= 1U << line;
}

bool CINTC::IsInterruptPending() const
{
	return (m_stat & m_mask) != 0;
}

std::vector<std::string> CINTC::GetStateMemberNames()
{
	return {STATE_REGS_XML};
}

void CINTC::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto registerFile = new CRegisterStateFile(STATE_REGS_XML);
	archive.AddFile(registerFile);
	registerFile->SetRegister32(STATE_REGS_STAT, m_stat);
	registerFile->SetRegister32(STATE_REGS_MASK, m_mask);
}

void CINTC::LoadState(Framework::CZipArchiveReader& archive)
{
	auto stream = archive.OpenMember(STATE_REGS_XML);
	CRegisterStateFile registerFile(*stream);
	m_stat = registerFile.GetRegister32(STATE_REGS_STAT);
	m_mask = registerFile.GetRegister32(STATE_REGS_MASK);
}
