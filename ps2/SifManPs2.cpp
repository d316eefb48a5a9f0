/*
 * Connects the IOP's sifman to the EE side. Module registration, packets and call replies are
 * forwarded to CSIF, while SifSetDma copies straight from IOP RAM to EE RAM and then reports the
 * written range through eeRamWritten. The object borrows the CSIF and both RAM pointers, which
 * must outlive it.
 */
#include "ps2/SifManPs2.h"
#include <cstdio>
#include <cstring>
#include "iop/bios/IopRam.h"
#include "ps2/ee/SIF.h"

using namespace Iop;

namespace
{
	struct SIFDMAREG
	{
		uint32_t source;
		uint32_t destination;
		uint32_t size;
		uint32_t attributes;
	};
	// Entries are copied raw from guest memory at a stride of 16 bytes, so padding would break the
	// list.
	static_assert(sizeof(SIFDMAREG) == 16, "Transfer list layout.");
}

CSifManPs2::CSifManPs2(CSIF& sif, uint8_t* eeRam, uint8_t* iopRam)
    : m_sif(sif)
    , m_eeRam(eeRam)
    , m_iopRam(iopRam)
{
}

void CSifManPs2::RegisterModule(uint32_t serverId, CSifModule* module)
{
	m_sif.RegisterModule(serverId, module);
}

void CSifManPs2::UnregisterModule(uint32_t serverId)
{
	m_sif.UnregisterModule(serverId);
}

void CSifManPs2::SendPacket(const void* packet, uint32_t size)
{
	m_sif.SendPacket(packet, size);
}

void CSifManPs2::SetDmaBuffer(uint32_t address, uint32_t size)
{
	m_sif.SetDmaBuffer(address, size);
}

void CSifManPs2::SendCallReply(uint32_t serverId, const void* reply)
{
	m_sif.SendCallReply(serverId, reply);
}

void CSifManPs2::SendCallReplySized(uint32_t serverId, const void* reply, uint32_t replySize)
{
	m_sif.SendCallReply(serverId, reply, replySize);
}

uint32_t CSifManPs2::SifSetDma(uint32_t listAddress, uint32_t count)
{
	if(listAddress == 0)
	{
		return 0;
	}
	for(uint32_t i = 0; i < count; i++)
	{
		SIFDMAREG entry;
		const uint8_t* source = IopRam::GetPointer(m_iopRam, listAddress + i * sizeof(SIFDMAREG), sizeof(SIFDMAREG));
		if(source == nullptr)
		{
			printf("sifman: Transfer list at 0x%.8X runs past IOP RAM; the rest is dropped.\r\n", listAddress);
			break;
		}
		memcpy(&entry, source, sizeof(entry));
		const uint8_t* data = IopRam::GetPointer(m_iopRam, entry.source, entry.size);
		// Subtracting from the RAM size avoids the wrap that destination + size could have. At 16
		// bytes below the end, a size of 16 fits and 17 does not.
		bool destinationFits =
		    entry.destination < CSIF::EE_RAM_SIZE && entry.size <= CSIF::EE_RAM_SIZE - entry.destination;
		if(data == nullptr || !destinationFits)
		{
			printf("sifman: Dropping a transfer of 0x%X bytes from 0x%.8X to 0x%.8X outside the RAMs.\r\n", entry.size,
			       entry.source, entry.destination);
			// A bad entry is skipped and later ones still run, whereas an unreadable list ends the
			// loop.
			continue;
		}
		memcpy(m_eeRam + entry.destination, data, entry.size);
		// An empty transfer wrote nothing, so there is no range to report.
		if(entry.size != 0 && m_sif.eeRamWritten)
		{
			m_sif.eeRamWritten(entry.destination, entry.size);
		}
	}
	return count;
}
