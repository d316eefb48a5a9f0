/*
 * Serves the disc imports of IOP programs. Invoke takes the arguments from registers A0 to A3, and
 * CdRead copies the sectors from the mounted image into IOP RAM before it returns, which is why a
 * sync call has nothing to track. After a copy the write handler hears which bytes changed.
 */
#include "iop/modules/Cdvdman.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/CdvdSectors.h"

using namespace Iop;

CCdvdman::CCdvdman(uint8_t* ram)
    : m_ram(ram)
{
}

std::string CCdvdman::GetId() const
{
	return "cdvdman";
}

std::string CCdvdman::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_CDREAD:
		return "CdRead";
	case FUNCTION_CDSYNC:
		return "CdSync";
	default:
		return "unknown";
	}
}

void CCdvdman::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	const MIPSCPUSTATE& state = cpu.state;
	switch(functionId)
	{
	case FUNCTION_CDREAD:
		IopRam::SetReturn(cpu, CdRead(state.gpr[IopRam::REG_A0].w[0], state.gpr[IopRam::REG_A1].w[0],
		                              state.gpr[IopRam::REG_A2].w[0], state.gpr[IopRam::REG_A3].w[0]));
		break;
	case FUNCTION_CDSYNC:
		// Reads are done before CdRead returns: nothing to wait for.
		IopRam::SetReturn(cpu, 1);
		break;
	default:
		break;
	}
}

void CCdvdman::SetIsoImage(CISO9660* image)
{
	m_image = image;
}

void CCdvdman::SetWriteHandler(WriteHandler handler)
{
	m_writeHandler = std::move(handler);
}

uint32_t CCdvdman::CdRead(uint32_t sector, uint32_t count, uint32_t buffer, uint32_t)
{
	if(m_image != nullptr && buffer != 0)
	{
		// The mask keeps the offset within 2 MiB whatever the segment: 0x80012340 becomes 0x12340.
		// The handler gets this offset too, not the guest address.
		uint32_t offset = buffer & IOP_BUFFER_MASK;
		uint32_t written = CdvdSectors::Read(*m_image, m_ram, IopRam::SIZE, offset, sector & SECTOR_MASK, count);
		if(written != 0 && m_writeHandler)
		{
			m_writeHandler(offset, written);
		}
	}
	return 1;
}
