/*
 * Connects the EE to host-side RPC servers through command packets and DMA blocks. A block from
 * the EE enters through ReceiveSif1, which remembers it as call arguments, decodes it as a command
 * or copies it into IOP RAM, depending on its destination. Replies are appended to one byte queue;
 * ProcessPackets later moves the oldest into the staging block in IOP RAM and starts DMA channel
 * 5, whose receiver, ReceiveSif0, copies it to the EE. SetDmaBuffer must therefore have set the
 * staging block before a packet is processed. Replies that cannot go out yet are parked by server
 * id until RegisterModule or SendCallReply releases them.
 */
#include "ps2/ee/SIF.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/RegisterStateFile.h"
#include "framework/state/StructCollectionStateFile.h"
#include "iop/SifModule.h"
#include "ps2/ee/DMAC.h"

namespace
{
	const char* STATE_REGS_XML = "sif/regs.xml";
	const char* STATE_CALL_REPLIES_XML = "sif/call_replies.xml";

	const char* STATE_REG_MAINADDR = "MAINADDR";
	const char* STATE_REG_SUBADDR = "SUBADDR";
	const char* STATE_REG_MSFLAG = "MSFLAG";
	const char* STATE_REG_SMFLAG = "SMFLAG";
	const char* STATE_REG_EERECVADDR = "EERecvAddr";
	const char* STATE_REG_DATAADDR = "DataAddr";

	// The names follow the order of the fields in SIFCMDHEADER, as the lists below follow their
	// structs: SaveWords and LoadWords pair names and words by position, so moving a field means
	// moving its name too.
	const char* HEADER_FIELDS[] = {"Packet_Header_Size", "Packet_Header_Dest", "Packet_Header_CId",
	                               "Packet_Header_Optional"};
	const char* CALL_FIELDS[] = {"Packet_Call_RecordId",       "Packet_Call_PacketAddr", "Packet_Call_RpcId",
	                             "Packet_Call_ClientDataAddr", "Packet_Call_RPCNumber",  "Packet_Call_SendSize",
	                             "Packet_Call_Recv",           "Packet_Call_RecvSize",   "Packet_Call_RecvMode",
	                             "Packet_Call_ServerDataAddr"};
	const char* REQUEST_END_FIELDS[] = {"Packet_Request_End_RecordId", "Packet_Request_End_PacketAddr",
	                                    "Packet_Request_End_RpcId",    "Packet_Request_End_ClientDataAddr",
	                                    "Packet_Request_End_CId",      "Packet_Request_End_ServerDataAddr",
	                                    "Packet_Request_End_Buffer",   "Packet_Request_End_ClientBuffer"};

	const uint32_t DMAC_D5_CHCR = 0x1000C000;
	const uint32_t DMAC_D5_MADR = 0x1000C010;
	const uint32_t DMAC_D5_QWC = 0x1000C020;
	const uint32_t CHCR_STR = 0x100;

	const uint32_t MAX_COMMAND_SIZE = 0x80;

	// Both arrays must hold count entries. The prefix keeps the two headers of one record apart:
	// the first word of the call's header is stored as "callPacket_Header_Size", that of the reply
	// as "requestEndPacket_Header_Size".
	void SaveWords(CStructFile& file, const char* prefix, const char* const* names, const uint32_t* words, size_t count)
	{
		for(size_t i = 0; i < count; i++)
		{
			file.SetRegister32((std::string(prefix) + names[i]).c_str(), words[i]);
		}
	}

	void LoadWords(const CStructFile& file, const char* prefix, const char* const* names, uint32_t* words, size_t count)
	{
		for(size_t i = 0; i < count; i++)
		{
			words[i] = file.GetRegister32((std::string(prefix) + names[i]).c_str());
		}
	}

	// Works for the packet structs because they consist of 32-bit fields alone, with no padding;
	// the size assertions in the class guard that.
	template <typename T> uint32_t* WordsOf(T& record)
	{
		return reinterpret_cast<uint32_t*>(&record);
	}
}

CSIF::CSIF(CDMAC& dmac, uint8_t* eeRam, uint8_t* iopRam)
    : m_dmac(dmac)
    , m_eeRam(eeRam)
    , m_iopRam(iopRam)
{
}

void CSIF::Reset()
{
	// The staging block set by SetDmaBuffer survives a reset, while the module table does not:
	// servers have to be registered again afterwards.
	m_nMAINADDR = 0;
	// This is the destination that ReceiveSif1 recognises as a command packet.
	m_nSUBADDR = COMMAND_BUFFER_ADDRESS;
	m_nMSFLAG = 0;
	m_nSMFLAG = 0x60000;
	m_packetQueue.clear();
	m_callReplies.clear();
	m_bindReplies.clear();
	m_modules.clear();
}

void CSIF::SetDmaBuffer(uint32_t address, uint32_t size)
{
	// Kept only when the whole block lies in IOP RAM.
	address &= (IOP_RAM_SIZE - 1);
	// The masked address is below IOP_RAM_SIZE, so the subtraction cannot wrap, where address +
	// size could. At 0x1FF000 a block of up to 0x1000 bytes is taken; a larger one leaves the
	// previous block in use.
	if(size > IOP_RAM_SIZE - address)
	{
		printf("SIF: Refusing a staging buffer past the end of IOP RAM (0x%.8X, 0x%X).\r\n", address, size);
		return;
	}
	m_dmaBufferAddress = address;
	m_dmaBufferSize = size;
}

// Gives how many of size bytes lie before the end of EE RAM. At 0x01FFFFF0 a request for 0x40
// bytes gives 0x10. The masked address is always inside RAM, so a size other than 0 never gives 0.
uint32_t CSIF::FitEe(uint32_t address, uint32_t size)
{
	address &= EE_ADDRESS_MASK;
	return std::min(size, EE_RAM_SIZE - address);
}

void CSIF::ReadEe(uint32_t address, void* buffer, uint32_t size) const
{
	uint32_t fit = FitEe(address, size);
	memcpy(buffer, m_eeRam + (address & EE_ADDRESS_MASK), fit);
	// The caller gets a fully defined buffer even when RAM ends inside it, so a packet cut there
	// decodes with zeros in its last fields.
	memset(static_cast<uint8_t*>(buffer) + fit, 0, size - fit);
}

uint32_t CSIF::WriteEe(uint32_t address, const void* buffer, uint32_t size)
{
	address &= EE_ADDRESS_MASK;
	uint32_t fit = FitEe(address, size);
	if(fit != size)
	{
		printf("SIF: Clipping a transfer into EE RAM at 0x%.8X (0x%X of 0x%X bytes fit).\r\n", address, fit, size);
	}
	memcpy(m_eeRam + address, buffer, fit);
	// The listener is optional, and it hears the clipped size, not the requested one; an empty
	// write is not reported.
	if(fit != 0 && eeRamWritten)
	{
		eeRamWritten(address, fit);
	}
	return fit;
}

//---------------------------------------------------------------------------
// DMA receivers

uint32_t CSIF::ReceiveSif0(uint32_t address, uint32_t size, uint32_t, bool)
{
	// The data come from the staging block whatever the third argument says, so the size is
	// checked against that block before anything is copied.
	if(size > m_dmaBufferSize)
	{
		throw std::runtime_error("Packet too big.");
	}
	WriteEe(address, m_iopRam + m_dmaBufferAddress, size);
	return size;
}

uint32_t CSIF::ReceiveSif1(uint32_t address, uint32_t size, uint32_t destination, bool)
{
	address &= EE_ADDRESS_MASK;
	// The argument address lies far beyond IOP RAM, so it has to be tested before the range check
	// below, which would drop it. Nothing is copied: the next call reads its arguments in place
	// from this EE address, and a later argument block replaces it.
	if(destination == ARGUMENT_BLOCK_ADDRESS)
	{
		m_nDataAddr = address;
	}
	else if(destination == COMMAND_BUFFER_ADDRESS)
	{
		ProcessCommand(address);
	}
	else if(destination > COMMAND_BUFFER_ADDRESS)
	{
		// Written as a subtraction so that a large size cannot wrap around. A dropped block still
		// returns its full size, which reports it as taken, and so does one aimed below the
		// command buffer.
		if(destination >= IOP_RAM_SIZE || size > IOP_RAM_SIZE - destination)
		{
			printf("SIF: Dropping a transfer past the end of IOP RAM (0x%.8X, 0x%X bytes).\r\n", destination, size);
			return size;
		}
		ReadEe(address, m_iopRam + destination, size);
		if(size != 0 && iopRamWritten)
		{
			iopRamWritten(destination, size);
		}
	}
	return size;
}

//---------------------------------------------------------------------------
// Commands from the EE

void CSIF::ProcessCommand(uint32_t address)
{
	SIFCMDHEADER header;
	ReadEe(address, &header, sizeof(header));
	// A command id without a case is ignored, and the EE gets no reply for it.
	switch(header.commandId)
	{
	case SIF_CMD_INIT:
		ProcessInitCommand(header, address);
		break;
	case SIF_CMD_BIND:
		ProcessBind(address);
		break;
	case SIF_CMD_CALL:
		ProcessCall(address);
		break;
	case SIF_CMD_READ:
		ProcessRead(address);
		break;
	default:
		break;
	}
}

void CSIF::ProcessInitCommand(const SIFCMDHEADER& header, uint32_t address)
{
	// The optional word tells two forms of the command apart. With 0, the word right after the
	// 16-byte header is the EE address where later packets go; with 1, the EE is answered with a
	// packet that sets its register 0 to 1.
	if(header.optional == 0)
	{
		uint32_t receiveAddress = 0;
		ReadEe(address + 16, &receiveAddress, 4);
		m_nEERecvAddr = receiveAddress & EE_ADDRESS_MASK;
	}
	else if(header.optional == 1)
	{
		SIFSETSREG packet = {{sizeof(SIFSETSREG), 0, SIF_CMD_SETSREG, 0}, 0, 1};
		SendPacket(&packet, sizeof(packet));
	}
}

void CSIF::ProcessBind(uint32_t address)
{
	SIFRPCBIND bind;
	ReadEe(address, &bind, sizeof(bind));

	SIFRPCREQUESTEND reply = {};
	// The dest word and the four record words go back unchanged, so that the EE can match the
	// reply to its request.
	reply.header = {sizeof(SIFRPCREQUESTEND), bind.header.dest, SIF_CMD_REND, 0};
	reply.recordId = bind.recordId;
	reply.packetAddr = bind.packetAddr;
	reply.rpcId = bind.rpcId;
	reply.clientDataAddr = bind.clientDataAddr;
	reply.commandId = SIF_CMD_BIND;
	// The server id itself is handed out as the server's data address. The EE puts it into
	// serverDataAddr of its calls, which is why ProcessCall can look that field up in m_modules
	// directly.
	reply.serverDataAddr = bind.serverId;
	// Tells the client to send its arguments to the address that ReceiveSif1 watches for.
	reply.buffer = ARGUMENT_BLOCK_ADDRESS;
	reply.clientBuffer = CLIENT_BUFFER_MARK;

	// The host modules' ids (bit 31) always answer; a guest server may
	// register later, and the answer waits for it.
	if(m_modules.count(bind.serverId) != 0 || (bind.serverId & 0x80000000) != 0)
	{
		SendPacket(&reply, sizeof(reply));
	}
	else
	{
		// One reply waits per server id: a second bind to the same unregistered id replaces the
		// first.
		m_bindReplies[bind.serverId] = reply;
	}
}

void CSIF::ProcessCall(uint32_t address)
{
	SIFRPCCALL call;
	ReadEe(address, &call, sizeof(call));

	// A call to an id that is not registered is answered at once too, with its receive buffer
	// untouched.
	bool answerNow = true;
	auto module = m_modules.find(call.serverDataAddr);
	if(module != m_modules.end())
	{
		uint32_t dataAddress = m_nDataAddr & EE_ADDRESS_MASK;
		uint32_t receiveAddress = call.recv & EE_ADDRESS_MASK;
		// Servers work on EE memory directly: the sizes they see never
		// reach past its end.
		uint32_t sendSize = FitEe(dataAddress, call.sendSize);
		uint32_t receiveSize = FitEe(receiveAddress, call.recvSize);
		// When Invoke returns false, the reply is held back until SendCallReply is called for this
		// server. The record is stored only after Invoke has returned, so SendCallReply called
		// from inside it would not find this call.
		answerNow = module->second->Invoke(call.rpcNumber, reinterpret_cast<uint32_t*>(m_eeRam + dataAddress), sendSize,
		                                   reinterpret_cast<uint32_t*>(m_eeRam + receiveAddress), receiveSize, m_eeRam);
		// The whole receive area is reported, since how much of it the module wrote is not known
		// here.
		if(receiveSize != 0 && eeRamWritten)
		{
			eeRamWritten(receiveAddress, receiveSize);
		}
	}

	SIFRPCREQUESTEND reply = {};
	reply.header = {sizeof(SIFRPCREQUESTEND), call.header.dest, SIF_CMD_REND, 0};
	reply.recordId = call.recordId;
	reply.packetAddr = call.packetAddr;
	reply.rpcId = call.rpcId;
	reply.clientDataAddr = call.clientDataAddr;
	reply.commandId = SIF_CMD_CALL;

	if(answerNow)
	{
		SendPacket(&reply, sizeof(reply));
	}
	else
	{
		// The call is kept with its reply because SendCallReply needs its receive address and
		// size. One call waits per server; a newer one replaces it.
		m_callReplies[call.serverDataAddr] = {call, reply};
	}
}

void CSIF::ProcessRead(uint32_t address)
{
	// The EE asks for a block of IOP memory (the SDK reads the ROM version
	// this way) and waits for the request end.
	uint32_t words[11] = {};
	// Words 0 to 3 are the header, 4 to 7 the record fields that the reply echoes, 8 the IOP
	// source, 9 the EE destination and 10 the size in bytes.
	ReadEe(address, words, sizeof(words));
	uint32_t source = words[8];
	uint32_t destination = words[9];
	uint32_t size = words[10];
	uint32_t sourceOffset = source & (IOP_RAM_SIZE - 1);
	// A read of 0x20 bytes at 0x1FFFF0 is cut to 0x10. WriteEe then clips once more against the
	// end of EE RAM and tells the listener.
	uint32_t fit = std::min(size, IOP_RAM_SIZE - sourceOffset);
	if(fit != size)
	{
		printf("SIF: Clipping a read of IOP RAM at 0x%.8X (0x%X of 0x%X bytes fit).\r\n", source, fit, size);
	}
	WriteEe(destination, m_iopRam + sourceOffset, fit);

	SIFRPCREQUESTEND reply = {};
	reply.header = {sizeof(SIFRPCREQUESTEND), words[1], SIF_CMD_REND, 0};
	reply.recordId = words[4];
	reply.packetAddr = words[5];
	reply.rpcId = words[6];
	reply.clientDataAddr = words[7];
	reply.commandId = SIF_CMD_READ;
	SendPacket(&reply, sizeof(reply));
}

//---------------------------------------------------------------------------
// Servers and packets to the EE

void CSIF::RegisterModule(uint32_t serverId, CSifModule* module)
{
	// The table holds plain pointers and never deletes them: a module has to stay alive until it
	// is unregistered or the table is reset. Registering an id again replaces its module.
	m_modules[serverId] = module;
	auto bindReply = m_bindReplies.find(serverId);
	if(bindReply != m_bindReplies.end())
	{
		// Copied out first, because erasing the entry ends the life of what the iterator points
		// to.
		SIFRPCREQUESTEND reply = bindReply->second;
		m_bindReplies.erase(bindReply);
		SendPacket(&reply, sizeof(reply));
	}
}

void CSIF::UnregisterModule(uint32_t serverId)
{
	m_modules.erase(serverId);
}

void CSIF::SendCallReply(uint32_t serverId, const void* data, uint32_t dataSize)
{
	auto entry = m_callReplies.find(serverId);
	if(entry == m_callReplies.end())
	{
		// Without a waiting call there is nobody to answer, and the data are dropped.
		return;
	}
	const SIFRPCCALL& call = entry->second.call;
	if(call.recv != 0 && data != nullptr)
	{
		// The copy is bounded by the host data, by the client's buffer and by the end of EE RAM.
		// With the default dataSize and a recvSize of 64, at most 64 bytes are read from data.
		WriteEe(call.recv, data, std::min(dataSize, FitEe(call.recv, call.recvSize)));
	}
	// The call reference points into the map entry, so it must not be used after the erase below;
	// the reply is copied for the same reason.
	SIFRPCREQUESTEND reply = entry->second.reply;
	m_callReplies.erase(entry);
	SendPacket(&reply, sizeof(reply));
}

void CSIF::SendPacket(const void* packet, uint32_t size)
{
	const uint8_t* bytes = static_cast<const uint8_t*>(packet);
	size_t offset = m_packetQueue.size();
	// A queue record is a 4-byte length followed by the packet. After a 24-byte packet the queue
	// holds 28 bytes, and a 48-byte request end makes it 80. ProcessPackets relies on this layout
	// to find where the next record begins.
	m_packetQueue.resize(offset + 4 + size);
	memcpy(m_packetQueue.data() + offset, &size, 4);
	memcpy(m_packetQueue.data() + offset + 4, bytes, size);
}

bool CSIF::HasPendingPackets() const
{
	return !m_packetQueue.empty();
}

void CSIF::ProcessPackets()
{
	if(m_packetQueue.empty())
	{
		return;
	}
	uint32_t size = 0;
	memcpy(&size, m_packetQueue.data(), 4);
	// Taken off the queue first: a refused packet doesn't block the others.
	std::vector<uint8_t> packet(m_packetQueue.begin() + 4, m_packetQueue.begin() + 4 + size);
	m_packetQueue.erase(m_packetQueue.begin(), m_packetQueue.begin() + 4 + size);
	SendSif0Packet(packet.data(), size);
}

void CSIF::SendSif0Packet(const uint8_t* packet, uint32_t size)
{
	if(size > m_dmaBufferSize)
	{
		throw std::runtime_error("Packet too big.");
	}
	// The packet must be in the staging block before the start bit is written, because the
	// receiver copies it during that register write.
	memcpy(m_iopRam + m_dmaBufferAddress, packet, size);
	m_dmac.SetRegister(DMAC_D5_MADR, m_nEERecvAddr);
	// The channel counts quadwords, so the size is rounded up: 24 bytes go as 2 quadwords, and the
	// last 8 are whatever the staging block held.
	m_dmac.SetRegister(DMAC_D5_QWC, (size + 15) / 16);
	// The controller's SIF0 start calls the receiver, then clears the start
	// bit and sets channel 5's D_STAT flag.
	m_dmac.SetRegister(DMAC_D5_CHCR, CHCR_STR);
}

//---------------------------------------------------------------------------
// Registers

uint32_t CSIF::GetRegister(uint32_t index) const
{
	switch(index)
	{
	case REGISTER_MAINADDR:
		return m_nMAINADDR;
	case REGISTER_SUBADDR:
		return m_nSUBADDR;
	case REGISTER_MSFLAG:
		return m_nMSFLAG;
	case REGISTER_SMFLAG:
		return m_nSMFLAG;
	default:
		return 0;
	}
}

void CSIF::SetRegister(uint32_t index, uint32_t value)
{
	// MAINADDR is the only register that can be written here; writes to other indexes are ignored.
	if(index == REGISTER_MAINADDR)
	{
		m_nMAINADDR = value;
	}
}

uint32_t CSIF::GetEeRecvAddr() const
{
	return m_nEERecvAddr;
}

uint32_t CSIF::GetDataAddr() const
{
	return m_nDataAddr;
}

//---------------------------------------------------------------------------
// State

std::vector<std::string> CSIF::GetStateMemberNames()
{
	return {STATE_REGS_XML, STATE_CALL_REPLIES_XML};
}

void CSIF::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto registerFile = new CRegisterStateFile(STATE_REGS_XML);
	archive.AddFile(registerFile);
	registerFile->SetRegister32(STATE_REG_MAINADDR, m_nMAINADDR);
	registerFile->SetRegister32(STATE_REG_SUBADDR, m_nSUBADDR);
	registerFile->SetRegister32(STATE_REG_MSFLAG, m_nMSFLAG);
	registerFile->SetRegister32(STATE_REG_SMFLAG, m_nSMFLAG);
	registerFile->SetRegister32(STATE_REG_EERECVADDR, m_nEERecvAddr);
	registerFile->SetRegister32(STATE_REG_DATAADDR, m_nDataAddr);

	auto callRepliesFile = new CStructCollectionStateFile(STATE_CALL_REPLIES_XML);
	archive.AddFile(callRepliesFile);
	for(const auto& entry : m_callReplies)
	{
		// A copy, because WordsOf needs a record that is not const.
		CALLREQUESTINFO info = entry.second;
		CStructFile file;
		SaveWords(file, "call", HEADER_FIELDS, WordsOf(info.call.header), 4);
		// Skips the header's four words, saved just above. A call has 14 words, so 10 remain; a
		// request end has 12, so 8 remain.
		SaveWords(file, "", CALL_FIELDS, WordsOf(info.call) + 4, 10);
		SaveWords(file, "requestEnd", HEADER_FIELDS, WordsOf(info.reply.header), 4);
		SaveWords(file, "", REQUEST_END_FIELDS, WordsOf(info.reply) + 4, 8);
		char name[16];
		// The server id becomes the record's name, as eight hex digits: 0x1234 gives "00001234".
		// LoadState parses it back in base 16, so the two must change together.
		snprintf(name, sizeof(name), "%.8X", entry.first);
		callRepliesFile->InsertStruct(name, file);
	}
}

void CSIF::LoadState(Framework::CZipArchiveReader& archive)
{
	{
		auto stream = archive.OpenMember(STATE_REGS_XML);
		CRegisterStateFile registerFile(*stream);
		m_nMAINADDR = registerFile.GetRegister32(STATE_REG_MAINADDR);
		m_nSUBADDR = registerFile.GetRegister32(STATE_REG_SUBADDR);
		m_nMSFLAG = registerFile.GetRegister32(STATE_REG_MSFLAG);
		m_nSMFLAG = registerFile.GetRegister32(STATE_REG_SMFLAG);
		m_nEERecvAddr = registerFile.GetRegister32(STATE_REG_EERECVADDR);
		m_nDataAddr = registerFile.GetRegister32(STATE_REG_DATAADDR);
	}

	// What was in flight belongs to the machine before the load.
	m_packetQueue.clear();
	// The module table is left alone, so the servers registered at the time of the load are the
	// ones that later answer the restored calls.
	m_bindReplies.clear();
	m_callReplies.clear();

	auto stream = archive.OpenMember(STATE_CALL_REPLIES_XML);
	CStructCollectionStateFile callRepliesFile(*stream);
	for(auto entry = callRepliesFile.GetStructBegin(); entry != callRepliesFile.GetStructEnd(); ++entry)
	{
		uint32_t serverId = static_cast<uint32_t>(strtoul(entry->first.c_str(), nullptr, 16));
		CALLREQUESTINFO info = {};
		LoadWords(entry->second, "call", HEADER_FIELDS, WordsOf(info.call.header), 4);
		LoadWords(entry->second, "", CALL_FIELDS, WordsOf(info.call) + 4, 10);
		LoadWords(entry->second, "requestEnd", HEADER_FIELDS, WordsOf(info.reply.header), 4);
		LoadWords(entry->second, "", REQUEST_END_FIELDS, WordsOf(info.reply) + 4, 8);
		m_callReplies[serverId] = info;
	}
}
