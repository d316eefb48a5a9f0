#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>
#include "gs/GSHandler.h"

// The EE's path into the GS: parses GIF packets (a tag and its data,
// repeated until a tag with the end-of-packet flag) and hands the GS handler
// register-write batches and IMAGE data, in packet order. The tag state
// lives across calls, so a packet may be split between transfers.
//
// Every read stays inside the memory block the caller names: offsets past
// its end are cut there.
class CGIF
{
public:
	// The machine's current GS handler, or null while it has none.
	typedef std::function<CGSHandler*()> GSHandlerProvider;

	enum FLG
	{
		FLG_PACKED = 0,
		FLG_REGLIST = 1,
		FLG_IMAGE = 2,
	};

	// ram and spr are EE RAM and the scratchpad; their sizes are powers of
	// two, and guest addresses wrap within them.
	CGIF(const GSHandlerProvider& gsHandler, uint8_t* ram, uint32_t ramSize, uint8_t* spr, uint32_t sprSize);
	virtual ~CGIF() = default;

	CGIF(const CGIF&) = delete;
	CGIF& operator=(const CGIF&) = delete;

	// Machine reset: back to "between tags".
	void Reset();

	// Parses from start until a packet ends or end is reached, and returns
	// the bytes consumed. start and end are byte offsets into memory,
	// multiples of 16; end is cut to memorySize. The XGKICK store passes VU1
	// data memory with end 0x4000, VIF DIRECT its own data.
	uint32_t ProcessPacket(const uint8_t* memory, uint32_t memorySize, uint32_t start, uint32_t end);

	// DMA channel 2's receiver: count quadwords at a guest address (bit 31
	// set: the scratchpad), always accepted whole. The parameter and the
	// tag flag are not used.
	uint32_t ReceiveDma(uint32_t address, uint32_t count, uint32_t param, bool tagIncluded);

private:
	uint32_t ProcessPacked(CGSHandler*, const uint8_t* memory, uint32_t position, uint32_t end);
	uint32_t ProcessRegList(CGSHandler*, const uint8_t* memory, uint32_t position, uint32_t end);
	uint32_t ProcessImage(CGSHandler*, const uint8_t* memory, uint32_t position, uint32_t end);
	void AddWrite(uint8_t registerId, uint64_t value);
	void FlushWrites(CGSHandler*);

	uint16_t m_loops = 0;
	uint8_t m_cmd = 0;
	uint8_t m_regs = 0;
	uint8_t m_regsTemp = 0;
	uint64_t m_regList = 0;
	bool m_eop = false;
	uint32_t m_qtemp = 0;

	GSHandlerProvider m_gsHandler;
	uint8_t* m_ram;
	uint32_t m_ramSize;
	uint8_t* m_spr;
	uint32_t m_sprSize;
	std::mutex m_mutex;
	// Reused from call to call; only the lock holder touches it.
	std::vector<CGSHandler::RegisterWrite> m_writeBuffer;
};
