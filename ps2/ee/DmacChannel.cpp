/*
 * Runs one DMA channel, either a single block or a chain of tags read from guest memory, by
 * calling its receiver with guest addresses and quadword counts. WriteChcr starts the channel and
 * Execute starts or resumes it. All progress lives in the registers, so a receiver that takes only
 * part of a block simply leaves the start bit set, and the next Execute goes on from there. End
 * clears that bit and reports completion to CDMAC.
 */
#include "ps2/ee/DmacChannel.h"
#include <stdexcept>
#include <string>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "ps2/ee/DMAC.h"
#include "framework/state/RegisterStateFile.h"

using namespace Dmac;

namespace
{
	// The values are bits 28 to 30 of a tag's first word, so they can't be renumbered.
	enum TAG_ID : uint32_t
	{
		TAG_REFE = 0,
		TAG_CNT = 1,
		TAG_NEXT = 2,
		TAG_REF = 3,
		TAG_REFS = 4,
		TAG_CALL = 5,
		TAG_RET = 6,
		TAG_END = 7,
	};

	const uint32_t QWC_MASK = 0xFFFF;

}

std::string CChannel::GetStateMemberName(uint32_t number)
{
	return "dmac/channel_" + std::to_string(number) + ".xml";
}

// The receiver is copied and can be replaced later; dmac is held by reference and must outlive the
// channel.
CChannel::CChannel(CDMAC& dmac, uint32_t number, const DmaReceiveHandler& receiver)
    : receiver(receiver)
    , m_number(number)
    , m_dmac(dmac)
{
}

uint32_t CChannel::GetNumber() const
{
	return m_number;
}

void CChannel::Reset()
{
	CHCR = 0;
	MADR = 0;
	QWC = 0;
	TADR = 0;
	SCCTRL = 0;
	m_stoppedAtLimit = false;
}

bool CChannel::IsStoppedAtLimit() const
{
	return m_stoppedAtLimit;
}

void CChannel::WriteChcr(uint32_t value)
{
	if(CHCR & CHCR_STR)
	{
		// A running channel only takes the start bit: writing 0 stops it.
		CHCR = (CHCR & ~CHCR_STR) | (value & CHCR_STR);
	}
	else
	{
		CHCR = value;
	}
	if(CHCR & CHCR_STR)
	{
		// Without this mark, a first tag would never be read when bits 28 to 30 of the new CHCR
		// happen to be 0 or 7. A start value of 0x105 has 0 there, which looks like a finished
		// REFE tag.
		SCCTRL |= SCCTRL_NO_TAG_YET;
		Execute();
	}
}

void CChannel::Execute()
{
	m_stoppedAtLimit = false;
	if((CHCR & CHCR_STR) == 0)
	{
		return;
	}
	if(m_dmac.m_D_ENABLE != 0)
	{
		// With D_ENABLE nonzero, channel 4 keeps its start bit and waits for a later Execute; any
		// other channel throws.
		if(m_number == 4)
		{
			return;
		}
		throw std::runtime_error("Need to check that case.");
	}
	// Bits 2 and 3 choose the mode: 0x105 gives 1, a source chain. Modes 2 and 3 move nothing and
	// leave the start bit set.
	switch((CHCR >> 2) & 3)
	{
	case 0:
		ExecuteNormal();
		break;
	case 1:
		ExecuteSourceChain();
		break;
	default:
		break;
	}
}

uint32_t CChannel::SendData()
{
	uint32_t accepted = receiver(MADR, QWC, 0, false);
	// Capped so that QWC can't wrap below zero. If 3 of 8 quadwords are accepted, MADR advances by
	// 48 and QWC becomes 5.
	if(accepted > QWC)
	{
		accepted = QWC;
	}
	MADR += 16 * accepted;
	QWC -= accepted;
	return accepted;
}

// The status bit comes first because UpdateCpCond0 computes the condition from it.
void CChannel::End()
{
	CHCR &= ~CHCR_STR;
	m_dmac.SetStatusBit(m_number);
	m_dmac.UpdateCpCond0();
}

void CChannel::ExecuteNormal()
{
	SendData();
	if(QWC == 0)
	{
		End();
	}
}

// Finishes data left from an earlier call, then repeats: check whether the last tag ended the
// chain, check the limits, offer the tag to the receiver if asked, read it, send its data.
void CChannel::ExecuteSourceChain()
{
	uint32_t tags = 0;
	uint32_t quadwords = 0;
	if(QWC != 0)
	{
		quadwords += SendData();
		if(QWC != 0)
		{
			return;
		}
	}
	while(CHCR & CHCR_STR)
	{
		// A pending tag has already passed these checks. Repeating them on resume could end the
		// chain on the id of the tag before it.
		if((CHCR & CHCR_TAG_PENDING) == 0)
		{
			if(QWC != 0)
			{
				return;
			}
			if(SCCTRL & SCCTRL_NO_TAG_YET)
			{
				SCCTRL &= ~SCCTRL_NO_TAG_YET;
			}
			else
			{
				// CHCR holds the id of the last tag read. REFE and END are acted on only here, one
				// round later, so that their data goes out first.
				uint32_t previousId = (CHCR >> 28) & 7;
				if(previousId == TAG_REFE || previousId == TAG_END)
				{
					End();
					break;
				}
			}
		}
		if(tags >= MAX_TAGS_PER_RUN || quadwords >= MAX_QUADWORDS_PER_RUN)
		{
			// Between two tags, with nothing half done: the next Execute
			// picks the chain up here.
			m_stoppedAtLimit = true;
			return;
		}
		// The receiver gets the tag itself as one quadword, with the last argument true to tell it
		// from data.
		if(CHCR & (CHCR_TAG_PENDING | CHCR_TAG_TRANSFER))
		{
			CHCR &= ~CHCR_TAG_PENDING;
			if(receiver(TADR, 1, 0, true) != 1)
			{
				// The same tag is offered again next time.
				CHCR |= CHCR_TAG_PENDING;
				return;
			}
		}
		if(TADR == 0)
		{
			End();
			break;
		}
		uint32_t tag[2] = {};
		m_dmac.ReadGuest(TADR, tag, sizeof(tag));
		tags++;
		// The upper half comes from the tag, while the lower half keeps start bit, mode and call
		// depth. Tag word 0x30000010 turns CHCR 0x145 into 0x30000145, with id 3 (REF) and count
		// 16.
		CHCR = (CHCR & 0xFFFF) | (tag[0] & 0xFFFF0000);
		uint32_t count = tag[0] & QWC_MASK;
		uint32_t address = tag[1];
		uint32_t next = TADR + 16;
		uint32_t depth = (CHCR >> 4) & 3;
		switch((tag[0] >> 28) & 7)
		{
		case TAG_REFE:
		case TAG_REF:
			MADR = address;
			QWC = count;
			TADR = next;
			break;
		case TAG_CNT:
			MADR = next;
			QWC = count;
			// The next tag follows the data: a tag at 0x1000 with count 2 has its data at 0x1010
			// and its successor at 0x1030.
			TADR = next + 16 * count;
			break;
		case TAG_NEXT:
			MADR = next;
			QWC = count;
			TADR = address;
			break;
		case TAG_REFS:
			// No stall control here: a tag that moves nothing would be read
			// again forever, so the chain ends with it.
			QWC = 0;
			End();
			return;
		case TAG_CALL:
			// Two return-address slots: a third nested call ends the chain.
			if(depth >= 2)
			{
				End();
				return;
			}
			(depth == 0 ? ASR0 : ASR1) = next + 16 * count;
			// Bits 4 and 5 hold the call depth, which tells RET which slot to use: the first call
			// fills ASR0, a nested one ASR1.
			CHCR = (CHCR & ~0x30) | ((depth + 1) << 4);
			MADR = next;
			QWC = count;
			TADR = address;
			break;
		case TAG_RET:
			// A return without a call ends the chain.
			if(depth == 0)
			{
				End();
				return;
			}
			depth--;
			CHCR = (CHCR & ~0x30) | (depth << 4);
			MADR = next;
			QWC = count;
			TADR = (depth == 0) ? ASR0 : ASR1;
			break;
		// TADR stays on this tag; the id check ends the chain once the data is out.
		case TAG_END:
			MADR = next;
			QWC = count;
			break;
		}
		if(QWC != 0)
		{
			quadwords += SendData();
		}
	}
}

// m_stoppedAtLimit isn't stored, as LoadState derives it from the start bit.
void CChannel::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto file = new CRegisterStateFile(GetStateMemberName(m_number).c_str());
	file->SetRegister32("CHCR", CHCR);
	file->SetRegister32("MADR", MADR);
	file->SetRegister32("QWC", QWC);
	file->SetRegister32("TADR", TADR);
	file->SetRegister32("SCCTRL", SCCTRL);
	file->SetRegister32("ASR0", ASR0);
	file->SetRegister32("ASR1", ASR1);
	archive.AddFile(file);
}

void CChannel::LoadState(Framework::CZipArchiveReader& archive)
{
	auto stream = archive.OpenMember(GetStateMemberName(m_number).c_str());
	CRegisterStateFile file(*stream);
	CHCR = file.GetRegister32("CHCR");
	MADR = file.GetRegister32("MADR");
	QWC = file.GetRegister32("QWC") & QWC_MASK;
	TADR = file.GetRegister32("TADR");
	SCCTRL = file.GetRegister32("SCCTRL");
	ASR0 = file.GetRegister32("ASR0");
	ASR1 = file.GetRegister32("ASR1");
	// A state saved while a chain waited for its next pass goes on with it.
	m_stoppedAtLimit = (CHCR & CHCR_STR) != 0;
}
