#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CDMAC;
class CSifModule;

namespace Framework
{
	class CZipArchiveWriter;
	class CZipArchiveReader;
}

// The EE side of the link to the IOP: command packets from the EE (DMA
// channel 6) are decoded at once and served by host RPC servers on EE
// memory; packets for the EE wait in a queue until the loop hands one per
// pass to DMA channel 5.
class CSIF
{
public:
	enum : uint32_t
	{
		EE_RAM_SIZE = 0x02000000,
		IOP_RAM_SIZE = 0x00200000,
		EE_ADDRESS_MASK = 0x01FFFFFF,

		COMMAND_BUFFER_ADDRESS = 0x10000,
		ARGUMENT_BLOCK_ADDRESS = 0xDEADBEEF,
		CLIENT_BUFFER_MARK = 0xDEADCAFE,

		SIF_CMD_SETSREG = 0x80000001,
		SIF_CMD_INIT = 0x80000002,
		SIF_CMD_REND = 0x80000008,
		SIF_CMD_BIND = 0x80000009,
		SIF_CMD_CALL = 0x8000000A,
		SIF_CMD_READ = 0x8000000C,

		REGISTER_MAINADDR = 1,
		REGISTER_SUBADDR = 2,
		REGISTER_MSFLAG = 3,
		REGISTER_SMFLAG = 4,
	};

	struct SIFCMDHEADER
	{
		uint32_t size;
		uint32_t dest;
		uint32_t commandId;
		uint32_t optional;
	};
	static_assert(sizeof(SIFCMDHEADER) == 16, "Packet layout.");

	struct SIFSETSREG
	{
		SIFCMDHEADER header;
		uint32_t index;
		uint32_t value;
	};
	static_assert(sizeof(SIFSETSREG) == 24, "Packet layout.");

	struct SIFRPCBIND
	{
		SIFCMDHEADER header;
		uint32_t recordId;
		uint32_t packetAddr;
		uint32_t rpcId;
		uint32_t clientDataAddr;
		uint32_t serverId;
	};
	static_assert(sizeof(SIFRPCBIND) == 36, "Packet layout.");

	struct SIFRPCCALL
	{
		SIFCMDHEADER header;
		uint32_t recordId;
		uint32_t packetAddr;
		uint32_t rpcId;
		uint32_t clientDataAddr;
		uint32_t rpcNumber;
		uint32_t sendSize;
		uint32_t recv;
		uint32_t recvSize;
		uint32_t recvMode;
		uint32_t serverDataAddr;
	};
	static_assert(sizeof(SIFRPCCALL) == 56, "Packet layout.");

	struct SIFRPCREQUESTEND
	{
		SIFCMDHEADER header;
		uint32_t recordId;
		uint32_t packetAddr;
		uint32_t rpcId;
		uint32_t clientDataAddr;
		uint32_t commandId;
		uint32_t serverDataAddr;
		uint32_t buffer;
		uint32_t clientBuffer;
	};
	static_assert(sizeof(SIFRPCREQUESTEND) == 48, "Packet layout.");

	struct CALLREQUESTINFO
	{
		SIFRPCCALL call;
		SIFRPCREQUESTEND reply;
	};
	static_assert(sizeof(CALLREQUESTINFO) == 104, "Record layout.");

	// Told of every host write into guest RAM (address, size), so compiled
	// code over it can be dropped.
	typedef std::function<void(uint32_t, uint32_t)> WriteListener;

	CSIF(CDMAC& dmac, uint8_t* eeRam, uint8_t* iopRam);
	virtual ~CSIF() = default;

	CSIF(const CSIF&) = delete;
	CSIF& operator=(const CSIF&) = delete;

	void Reset();

	uint32_t ReceiveSif0(uint32_t address, uint32_t size, uint32_t, bool);
	uint32_t ReceiveSif1(uint32_t address, uint32_t size, uint32_t destination, bool);

	void SendPacket(const void* packet, uint32_t size);
	// Hands the oldest queued packet to the EE; one per call.
	void ProcessPackets();
	bool HasPendingPackets() const;

	void RegisterModule(uint32_t serverId, CSifModule* module);
	void UnregisterModule(uint32_t serverId);
	// At most dataSize bytes are read from data.
	void SendCallReply(uint32_t serverId, const void* data, uint32_t dataSize = UINT32_MAX);
	void SetDmaBuffer(uint32_t address, uint32_t size);

	uint32_t GetRegister(uint32_t index) const;
	void SetRegister(uint32_t index, uint32_t value);
	uint32_t GetEeRecvAddr() const;
	uint32_t GetDataAddr() const;

	// "sif/regs.xml", "sif/call_replies.xml".
	static std::vector<std::string> GetStateMemberNames();
	void SaveState(Framework::CZipArchiveWriter& archive) const;
	void LoadState(Framework::CZipArchiveReader& archive);

	WriteListener eeRamWritten;
	WriteListener iopRamWritten;

private:
	void ProcessCommand(uint32_t address);
	void ProcessInitCommand(const SIFCMDHEADER& header, uint32_t address);
	void ProcessBind(uint32_t address);
	void ProcessCall(uint32_t address);
	void ProcessRead(uint32_t address);
	void SendSif0Packet(const uint8_t* packet, uint32_t size);

	// Bounded copies out of and into EE RAM: the address is masked, the part
	// past the end of RAM is not read (zeros) or not written.
	void ReadEe(uint32_t address, void* buffer, uint32_t size) const;
	uint32_t WriteEe(uint32_t address, const void* buffer, uint32_t size);
	static uint32_t FitEe(uint32_t address, uint32_t size);

	CDMAC& m_dmac;
	uint8_t* m_eeRam;
	uint8_t* m_iopRam;

	uint32_t m_dmaBufferAddress = 0;
	uint32_t m_dmaBufferSize = 0;

	uint32_t m_nMAINADDR = 0;
	uint32_t m_nSUBADDR = 0;
	uint32_t m_nMSFLAG = 0;
	uint32_t m_nSMFLAG = 0;
	uint32_t m_nEERecvAddr = 0;
	uint32_t m_nDataAddr = 0;

	std::map<uint32_t, CSifModule*> m_modules;
	std::vector<uint8_t> m_packetQueue;
	std::map<uint32_t, CALLREQUESTINFO> m_callReplies;
	std::map<uint32_t, SIFRPCREQUESTEND> m_bindReplies;
};
