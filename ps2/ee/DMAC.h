#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "ps2/ee/DmacChannel.h"

class CMIPSCpu;

// The EE's DMA controller: channel registers, transfers to the channels'
// receivers, D_STAT and the completion condition that the EE tests with
// BC0F/BC0T (coprocessor 0 register 21). Transfers are synchronous: a
// started channel runs as far as its receiver accepts.
class CDMAC
{
public:
	enum : uint32_t
	{
		EE_RAM_SIZE = 0x02000000,
		SPR_SIZE = 0x4000,
		D_STAT_ADDRESS = 0x1000E010,
		D_PCR_ADDRESS = 0x1000E020,
	};

	CDMAC(uint8_t* ram, uint8_t* spr, CMIPSCpu& ee);
	virtual ~CDMAC() = default;

	CDMAC(const CDMAC&) = delete;
	CDMAC& operator=(const CDMAC&) = delete;

	void Reset();
	uint32_t GetRegister(uint32_t address);
	void SetRegister(uint32_t address, uint32_t value);
	void UpdateCpCond0();
	// Emulation thread, each pass: recomputes the condition when channel 3
	// ended on the IPU thread since the last call.
	void UpdateCpCond0AfterIpu();

	// The IPU's output (channel 3), called on the IPU thread.
	uint32_t ReceiveFromIpu(const void* data, uint32_t count);

	// Whether D_STAT asks for the DMAC interrupt: a flag with its mask bit.
	bool IsInterruptPending() const;

	// The members SaveState writes, in order: the controller's registers,
	// then channels 1, 2, 4 and 9.
	static std::vector<std::string> GetStateMemberNames();
	void SaveState(Framework::CZipArchiveWriter& archive) const;
	void LoadState(Framework::CZipArchiveReader& archive);

	// Channels with their own register sets: 0, 1, 2, 4, 8 and 9.
	Dmac::CChannel& GetChannel(uint32_t number);
	const Dmac::CChannel& GetChannel(uint32_t number) const;

	// Bounded guest-memory access: bit 31 selects the scratchpad (low 14
	// bits), any other address EE RAM (low 25 bits); copies wrap within
	// their memory.
	void ReadGuest(uint32_t address, void* buffer, uint32_t size) const;
	void WriteGuest(uint32_t address, const void* buffer, uint32_t size);

	// SIF receivers (byte counts), assigned by the machine.
	DmaReceiveHandler receiveSif0;
	DmaReceiveHandler receiveSif1;

	uint32_t GetDStat() const;
	uint32_t GetDEnable() const;

private:
	friend class Dmac::CChannel;

	uint32_t ReceiveFromSpr(uint32_t address, uint32_t count);
	uint32_t ReceiveToSpr(uint32_t address, uint32_t count);
	void SetStatusBit(uint32_t channel);
	void StartSif0(uint32_t value);
	void StartSif1(uint32_t value);

	std::atomic<uint32_t> m_D_STAT{0};
	uint32_t m_D_ENABLE = 0;
	uint32_t m_D_PCR = 0;
	Dmac::CChannel m_channel0;
	Dmac::CChannel m_channel1;
	Dmac::CChannel m_channel2;
	// Channel 3 is shared with the IPU thread.
	uint32_t m_D3_CHCR = 0;
	uint32_t m_D3_MADR = 0;
	uint32_t m_D3_QWC = 0;
	mutable std::mutex m_channel3Mutex;
	std::atomic<bool> m_channel3Ended{false};
	Dmac::CChannel m_channel4;
	uint32_t m_D5_CHCR = 0;
	uint32_t m_D5_MADR = 0;
	uint32_t m_D5_QWC = 0;
	uint32_t m_D6_CHCR = 0;
	uint32_t m_D6_MADR = 0;
	uint32_t m_D6_QWC = 0;
	uint32_t m_D6_TADR = 0;
	Dmac::CChannel m_channel8;
	uint32_t m_D8_SADR = 0;
	Dmac::CChannel m_channel9;
	uint32_t m_D9_SADR = 0;
	uint8_t* m_ram;
	uint8_t* m_spr;
	CMIPSCpu& m_ee;
};
