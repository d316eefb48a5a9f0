/*
 * Turns GIF packets into GS register writes and image data. ReceiveDma maps a guest address to a
 * memory block and feeds it to ProcessPacket, which reads a tag and passes its data to one of
 * three format parsers. They collect writes in m_writeBuffer, which FlushWrites sends before image
 * data and at the end of each call. m_loops, m_regsTemp and the tag fields carry a half-read tag
 * over to the next call. Without a GS handler, packets are still parsed to keep that position
 * right, and their output is dropped.
 */
#include "ps2/ee/GIF.h"
#include <algorithm>
#include <cstring>

namespace
{
	struct QWORD
	{
		uint32_t w[4];

		uint64_t Low() const
		{
			return w[0] | (static_cast<uint64_t>(w[1]) << 32);
		}
		uint64_t High() const
		{
			return w[2] | (static_cast<uint64_t>(w[3]) << 32);
		}
	};

	QWORD ReadQword(const uint8_t* memory, uint32_t position)
	{
		QWORD result;
		memcpy(result.w, memory + position, 16);
		return result;
	}
}

CGIF::CGIF(const GSHandlerProvider& gsHandler, uint8_t* ram, uint32_t ramSize, uint8_t* spr, uint32_t sprSize)
    : m_gsHandler(gsHandler)
    , m_ram(ram)
    , m_ramSize(ramSize)
    , m_spr(spr)
    , m_sprSize(sprSize)
{
}

void CGIF::Reset()
{
	m_loops = 0;
	m_cmd = 0;
	m_eop = false;
}

void CGIF::AddWrite(uint8_t registerId, uint64_t value)
{
	m_writeBuffer.emplace_back(registerId, value);
}

// Copies the batch into a new array, because m_writeBuffer is emptied and reused straight
// afterwards.
void CGIF::FlushWrites(CGSHandler* gs)
{
	if(gs != nullptr && !m_writeBuffer.empty())
	{
		auto writes = new CGSHandler::RegisterWrite[m_writeBuffer.size()];
		std::copy(m_writeBuffer.begin(), m_writeBuffer.end(), writes);
		gs->WriteRegisters(writes, static_cast<uint32_t>(m_writeBuffer.size()));
	}
	m_writeBuffer.clear();
}

// Each quadword fills one register. Returns the bytes used, and stops either when the tag's loops
// are done or when the block runs out.
uint32_t CGIF::ProcessPacked(CGSHandler* gs, const uint8_t* memory, uint32_t position, uint32_t end)
{
	uint32_t start = position;
	while(m_loops != 0 && position + 16 <= end)
	{
		// m_regsTemp counts down the registers left in this loop, so the difference is the index
		// of the current 4-bit descriptor. With 3 registers and 2 left, the shift is 4 and picks
		// the second one.
		uint32_t descriptor = static_cast<uint32_t>(m_regList >> (4 * (m_regs - m_regsTemp))) & 0xF;
		QWORD data = ReadQword(memory, position);
		position += 16;
		if(--m_regsTemp == 0)
		{
			m_loops--;
			m_regsTemp = m_regs;
		}
		const uint32_t* w = data.w;
		switch(descriptor)
		{
		case 0x0:
			AddWrite(CGSHandler::GS_REG_PRIM, w[0]);
			break;
		case 0x1:
			// Packs the low byte of each word: 0x80, 0x40, 0x20, 0x80 become 0x80204080. Q comes
			// from the last ST quadword, so ST has to precede RGBAQ in the register list for its Q
			// to apply.
			AddWrite(CGSHandler::GS_REG_RGBAQ, (w[0] & 0xFF) | ((w[1] & 0xFF) << 8) | ((w[2] & 0xFF) << 16) |
			                                       (static_cast<uint64_t>(w[3] & 0xFF) << 24) |
			                                       (static_cast<uint64_t>(m_qtemp) << 32));
			break;
		case 0x2:
			AddWrite(CGSHandler::GS_REG_ST, data.Low());
			m_qtemp = w[2];
			break;
		case 0x3:
			AddWrite(CGSHandler::GS_REG_UV, (w[0] & 0x7FFF) | ((w[1] & 0x7FFF) << 16));
			break;
		case 0x4:
			// Bit 15 of the last word selects the register variant that adds a vertex without
			// drawing. Z is moved down from bit 4 to 24 bits and the fog value to the top byte.
			AddWrite((w[3] & 0x8000) ? CGSHandler::GS_REG_XYZF3 : CGSHandler::GS_REG_XYZF2,
			         (w[0] & 0xFFFF) | ((w[1] & 0xFFFF) << 16) | (static_cast<uint64_t>((w[2] >> 4) & 0xFFFFFF) << 32) |
			             (static_cast<uint64_t>((w[3] >> 4) & 0xFF) << 56));
			break;
		case 0x5:
			AddWrite((w[3] & 0x8000) ? CGSHandler::GS_REG_XYZ3 : CGSHandler::GS_REG_XYZ2,
			         (w[0] & 0xFFFF) | ((w[1] & 0xFFFF) << 16) | (static_cast<uint64_t>(w[2]) << 32));
			break;
		case 0x6:
			AddWrite(CGSHandler::GS_REG_TEX0_1, data.Low());
			break;
		case 0xE:
			if(gs != nullptr)
			{
				// This descriptor names its target register in the data: the low byte of the third
				// word, with the value in the first 8 bytes.
				AddWrite(static_cast<uint8_t>(w[2] & 0xFF), data.Low());
			}
			break;
		default:
			break;
		}
	}
	return position - start;
}

uint32_t CGIF::ProcessRegList(CGSHandler*, const uint8_t* memory, uint32_t position, uint32_t end)
{
	// Value by value, so that a list running past the end of this block
	// resumes with the next one instead of reading beyond it.
	uint32_t start = position;
	while(m_loops != 0 && position + 8 <= end)
	{
		uint32_t descriptor = static_cast<uint32_t>(m_regList >> (4 * (m_regs - m_regsTemp))) & 0xF;
		uint64_t value;
		memcpy(&value, memory + position, 8);
		position += 8;
		// Descriptor 0xF is a filler: its 8 bytes are consumed but written nowhere.
		if(descriptor != 0xF)
		{
			AddWrite(static_cast<uint8_t>(descriptor), value);
		}
		if(--m_regsTemp == 0)
		{
			m_loops--;
			m_regsTemp = m_regs;
		}
	}
	// Three values end at offset 24, which is rounded up to 32, where the next tag starts. A list
	// cut by the end of the block is already on a multiple of 16 and isn't rounded.
	if(m_loops == 0)
	{
		// An odd number of values leaves 8 bytes of padding.
		position = (position + 15) & ~15U;
	}
	return position - start;
}

uint32_t CGIF::ProcessImage(CGSHandler* gs, const uint8_t* memory, uint32_t position, uint32_t end)
{
	// Takes whole quadwords up to the end of the block; the rest stays in m_loops for the next
	// call.
	uint32_t count = std::min<uint32_t>(m_loops, (end - position) / 16);
	// The transfer registers written so far must reach the GS first.
	FlushWrites(gs);
	if(gs != nullptr && count != 0)
	{
		gs->SendImageData(memory + position, count * 16);
	}
	m_loops -= count;
	return count * 16;
}

uint32_t CGIF::ProcessPacket(const uint8_t* memory, uint32_t memorySize, uint32_t start, uint32_t end)
{
	// Keeps tag state and write buffer to one caller at a time. The lock covers a single call, so
	// another caller can come in between two calls of ReceiveDma.
	std::lock_guard<std::mutex> lock(m_mutex);
	end = std::min(end, memorySize) & ~15U;
	if(start >= end)
	{
		return 0;
	}
	CGSHandler* gs = m_gsHandler ? m_gsHandler() : nullptr;
	m_writeBuffer.clear();

	uint32_t position = start;
	while(position + 16 <= end)
	{
		if(m_loops == 0)
		{
			if(m_eop)
			{
				// The packet ended with the previous tag.
				m_eop = false;
				break;
			}
			QWORD tag = ReadQword(memory, position);
			position += 16;
			// A low half of 0x2000000000008001 means one loop, end of packet, PACKED format and 2
			// registers. With 0x51 in the high half these are RGBAQ and XYZ, so 32 bytes of data
			// follow.
			uint64_t low = tag.Low();
			m_loops = static_cast<uint16_t>(low & 0x7FFF);
			m_eop = (low & 0x8000) != 0;
			m_cmd = static_cast<uint8_t>((low >> 58) & 0x3);
			m_regs = static_cast<uint8_t>((low >> 60) & 0xF);
			m_regList = tag.High();
			bool pre = ((low >> 46) & 1) != 0;
			if(m_cmd != FLG_REGLIST && pre)
			{
				AddWrite(CGSHandler::GS_REG_PRIM, (low >> 47) & 0x3FF);
			}
			if(m_regs == 0)
			{
				// The 4-bit count can't express 16, so 0 stands for it.
				m_regs = 16;
			}
			m_regsTemp = m_regs;
			continue;
		}
		switch(m_cmd)
		{
		case FLG_PACKED:
			position += ProcessPacked(gs, memory, position, end);
			break;
		case FLG_REGLIST:
			position += ProcessRegList(gs, memory, position, end);
			break;
		// Format values 2 and 3 are both treated as image data.
		default:
			position += ProcessImage(gs, memory, position, end);
			break;
		}
	}
	// When the data ends exactly at the end of the block, the loop exits before its own check. A
	// flag left set would make the next call stop before reading its first tag.
	if(m_loops == 0 && m_eop)
	{
		m_eop = false;
	}
	FlushWrites(gs);
	return position - start;
}

uint32_t CGIF::ReceiveDma(uint32_t address, uint32_t count, uint32_t, bool)
{
	const uint8_t* memory = m_ram;
	uint32_t size = m_ramSize;
	if(address & 0x80000000)
	{
		memory = m_spr;
		size = m_sprSize;
	}
	// Addresses wrap within the memory, as the DMA controller's do.
	uint32_t offset = address & (size - 1) & ~15U;
	uint64_t remaining = static_cast<uint64_t>(count) * 16;
	uint32_t idleCalls = 0;
	while(remaining != 0)
	{
		// Cut at the end of the memory; the rest follows from offset 0. In a 0x4000-byte
		// scratchpad, 4 quadwords at 0x3FE0 are parsed as two blocks of 32 bytes, and the tag
		// state joins them.
		uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(size, offset + remaining));
		uint32_t consumed = ProcessPacket(memory, size, offset, end);
		remaining -= consumed;
		offset += consumed;
		if(offset >= size)
		{
			offset = 0;
		}
		// A call may end a packet without reading anything; a second one
		// always reads.
		idleCalls = (consumed == 0) ? idleCalls + 1 : 0;
		if(idleCalls > 1)
		{
			break;
		}
	}
	return count;
}
