#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "ps2/ee/VIF.h"

class CVuExecutor;

// One VIF's command decoder with its vector unit: reads VIF codes and their
// data from the reader, unpacks vertex data into the unit's data memory,
// uploads micro programs and starts them. This is VIF0's; CVPU1 adds VIF1's
// double buffering, flushes and the DIRECT path to the GIF.
class CVPU
{
public:
	enum STAT_BITS : uint32_t
	{
		// Bits 0-1: a command waits for more data.
		STAT_VPS = 0x03,
		STAT_VPS_WAITING = 0x01,
		// The VIF waits for its vector unit to stop.
		STAT_VEW = 0x04,
		// VIF1's double-buffer flag.
		STAT_DBF = 0x80,
	};

	enum : uint32_t
	{
		// Micro-program instructions per pass of the emulation loop.
		MICRO_QUOTA = 5000,
	};

	CVPU(CVIF& vif, unsigned int number, const CVIF::VPUINIT& init);
	virtual ~CVPU();

	CVPU(const CVPU&) = delete;
	CVPU& operator=(const CVPU&) = delete;

	virtual void Reset();
	// VIF0 has no TOP: throws.
	virtual uint32_t GetTOP() const;
	virtual uint32_t GetITOP() const;
	virtual void SaveState(Framework::CZipArchiveWriter& archive);
	virtual void LoadState(Framework::CZipArchiveReader& archive);
	// Runs the command stream as far as the reader's bytes and the unit let it.
	virtual void ProcessPacket(CVIF::CFifoStream& stream);

	void ExecuteMicroProgram(bool singleStep);
	bool IsRunning() const;

	// "vif/vpu_" + number + ".xml".
	static std::vector<std::string> GetStateMemberNames(unsigned int number);

	uint32_t GetStat() const;
	uint32_t GetRow(unsigned int index) const;
	uint32_t GetCol(unsigned int index) const;
	uint32_t GetMask() const;
	uint32_t GetCycle() const;
	uint32_t GetMode() const;
	uint32_t GetITOPS() const;
	CVuExecutor& GetExecutor();

protected:
	enum COMMAND : uint32_t
	{
		CMD_NOP = 0x00,
		CMD_STCYCL = 0x01,
		CMD_OFFSET = 0x02,
		CMD_BASE = 0x03,
		CMD_ITOP = 0x04,
		CMD_STMOD = 0x05,
		CMD_MSKPATH3 = 0x06,
		CMD_MARK = 0x07,
		CMD_FLUSHE = 0x10,
		CMD_FLUSH = 0x11,
		CMD_FLUSHA = 0x13,
		CMD_MSCAL = 0x14,
		CMD_MSCALF = 0x15,
		CMD_MSCNT = 0x17,
		CMD_STMASK = 0x20,
		CMD_STROW = 0x30,
		CMD_STCOL = 0x31,
		CMD_MPG = 0x4A,
		CMD_DIRECT = 0x50,
		CMD_DIRECTHL = 0x51,
		CMD_UNPACK = 0x60,
	};

	// Byte address in micro memory.
	virtual void StartMicroProgram(uint32_t address);
	virtual void ExecuteCommand(CVIF::CFifoStream& stream, uint32_t code);
	// address: the destination in quadwords.
	virtual void Cmd_UNPACK(CVIF::CFifoStream& stream, uint32_t code, uint32_t address);

	void Cmd_MPG(CVIF::CFifoStream& stream, uint32_t code);
	void Cmd_STROW(CVIF::CFifoStream& stream, uint32_t code);
	void Cmd_STCOL(CVIF::CFifoStream& stream, uint32_t code);
	void Cmd_STMASK(CVIF::CFifoStream& stream, uint32_t code);
	void BeginMicroProgram(uint32_t address);

	// Whether the command in CODE starts now rather than going on with a
	// new block.
	bool IsCommandStarting() const;
	void SetCommandWaiting(bool waiting);
	uint32_t GetRunningBit() const;

	uint32_t m_STAT = 0;
	uint32_t m_CYCLE = 0;
	uint32_t m_CODE = 0;
	uint8_t m_NUM = 0;
	uint32_t m_MODE = 0;
	uint32_t m_R[4] = {};
	uint32_t m_C[4] = {};
	uint32_t m_MASK = 0;
	uint32_t m_ITOP = 0;
	uint32_t m_ITOPS = 0;
	uint32_t m_readTick = 0;
	uint32_t m_writeTick = 0;

	uint8_t* m_microMem;
	uint8_t* m_vuMem;
	CMIPSCpu& m_context;
	CVIF& m_vif;
	unsigned int m_number;
	uint32_t m_microMemSize;
	uint32_t m_vuMemSize;
	std::unique_ptr<CVuExecutor> m_executor;

private:
	void ReadElement(CVIF::CFifoStream& stream, uint32_t code);
	void WriteElement(uint32_t destination, uint32_t code);
	void Cmd_STRegisters(CVIF::CFifoStream& stream, uint32_t* registers);

	// The last element an UNPACK read: fill cycles write it again and the
	// components a V2 or V3 element leaves keep their values. Zero when a
	// command starts.
	uint32_t m_unpackElement[4] = {};
	std::vector<uint8_t> m_transferBuffer;
};
