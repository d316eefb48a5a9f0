/*
 * Lets IOP programs run RPC servers of their own and send command packets over the SIF.
 * Registering a server creates a host object under its id; a call from the EE then reaches
 * ProcessInvocation, which points the server's thread at the guest function and makes it runnable.
 * The function returns into a small stub in IOP RAM, whose import call leads to
 * ReturnFromRpcInvoke, and that sends the reply and puts the thread back to sleep. The chain from
 * server record to queue record to thread id is read from guest memory at each call, so the guest
 * has to set up both records first.
 */
#include "iop/modules/SifCmd.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/StructCollectionStateFile.h"
#include "iop/bios/IopBios.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/ArgumentIterator.h"
#include "iop/modules/SifDynamic.h"
#include "iop/modules/SifMan.h"
#include "iop/modules/Sysmem.h"
#include "mips/MIPSCpu.h"

using namespace Iop;

namespace
{
	enum
	{
		FUNCTION_SIFSENDCMD = 12,
		FUNCTION_SIFINITRPC = 14,
		FUNCTION_SIFBINDRPC = 15,
		FUNCTION_SIFREGISTERRPC = 17,
		FUNCTION_SIFSETRPCQUEUE = 19,
		FUNCTION_SIFRPCLOOP = 22,
	};

	enum : unsigned int
	{
		// By the MIPS calling convention a function preserves s0, so the server record's address
		// put there before the call is still there when the function has returned.
		REG_S0 = 16,
	};

	// The guest's server record and queue record (words).
	enum : uint32_t
	{
		SERVER_ID = 0,
		SERVER_FUNCTION = 4,
		SERVER_BUFFER = 8,
		SERVER_CFUNCTION = 16,
		SERVER_CBUFFER = 20,
		SERVER_QUEUE = 28,
		SERVER_RECORD_SIZE = 32,
		QUEUE_THREAD_ID = 0,
		QUEUE_SERVER = 12,
		QUEUE_RECORD_SIZE = 16,
		// An offset in the client record, which SifBindRpc fills in.
		CLIENT_SERVER_ID = 36,
	};

	const uint32_t IMPORT_TABLE_HEAD = 0x41E00000;
	// The instruction "jr ra".
	const uint32_t JR_RA = 0x03E00008;

	const char* STATE_MODULES_XML = "iop_sifcmd/modules.xml";
	const char* STATE_SERVER_DATA_ADDRESS = "ServerDataAddress";
}

CSifCmd::CSifCmd(CIopBios& bios, CSifMan& sifMan, CSysmem& sysmem, uint8_t* ram)
    : m_bios(bios)
    , m_sifMan(sifMan)
    , m_ram(ram)
{
	// The block's start takes the arguments of a call; the import table with the return stub lies
	// further in.
	m_blockAddress = sysmem.AllocateMemory(BLOCK_SIZE);
	uint8_t* block = IopRam::GetPointer(m_ram, m_blockAddress, BLOCK_SIZE);
	if(block == nullptr)
	{
		// No heap left: guest servers can't be served, calls answer at once.
		m_blockAddress = 0;
		return;
	}
	// The last two words are the stub: a jump to ra with, in its delay slot, an addiu to register
	// zero whose low 16 bits carry the function number.
	const uint32_t table[] = {
	    IMPORT_TABLE_HEAD, 0, 0x101, 0x63666973, 0x00646D, JR_RA, 0x24000000 | FUNCTION_RETURN_FROM_RPC_INVOKE};
	static_assert(sizeof(table) == 28, "Head, link, version, the 8-byte name, the stub.");
	memcpy(block + IMPORT_TABLE_OFFSET, table, sizeof(table));
	// STUB_OFFSET has to name the jump word, 20 bytes into the table: 4 for the head, 4 for the
	// link, 4 for the version and 8 for the name.
	m_stubAddress = m_blockAddress + STUB_OFFSET;
}

// The servers go with it; the SIF forgets them at the machine's reset.
CSifCmd::~CSifCmd() = default;

std::string CSifCmd::GetId() const
{
	return "sifcmd";
}

std::string CSifCmd::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_SIFSENDCMD:
		return "SifSendCmd";
	case FUNCTION_SIFINITRPC:
		return "SifInitRpc";
	case FUNCTION_SIFBINDRPC:
		return "SifBindRpc";
	case FUNCTION_SIFREGISTERRPC:
		return "SifRegisterRpc";
	case FUNCTION_SIFSETRPCQUEUE:
		return "SifSetRpcQueue";
	case FUNCTION_SIFRPCLOOP:
		return "SifRpcLoop";
	case FUNCTION_RETURN_FROM_RPC_INVOKE:
		return "ReturnFromRpcInvoke";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CSifCmd::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_SIFSENDCMD:
		SifSendCmd(cpu);
		break;
	case FUNCTION_SIFBINDRPC:
		SifBindRpc(cpu);
		break;
	case FUNCTION_SIFREGISTERRPC:
		SifRegisterRpc(cpu);
		break;
	case FUNCTION_SIFSETRPCQUEUE:
		SifSetRpcQueue(cpu);
		break;
	case FUNCTION_SIFRPCLOOP:
		// The serving thread parks here; ProcessInvocation wakes it with its context already aimed
		// at the server function.
		m_bios.SleepThread();
		break;
	case FUNCTION_RETURN_FROM_RPC_INVOKE:
		ReturnFromRpcInvoke(cpu);
		break;
	// SifInitRpc has a name but no case, so it ends here too, with the registers unchanged.
	default:
		break;
	}
}

uint32_t CSifCmd::GetBlockAddress() const
{
	return m_blockAddress;
}

uint32_t CSifCmd::GetStubAddress() const
{
	return m_stubAddress;
}

void CSifCmd::SifSendCmd(CMIPSCpu& cpu)
{
	CArgumentIterator arguments(cpu);
	uint32_t commandId = arguments.GetNext();
	uint32_t packetAddress = arguments.GetNext();
	uint32_t size = arguments.GetNext();
	uint8_t* packet = IopRam::GetPointer(m_ram, packetAddress, size);
	// The 12 header bytes written below must fit, and a packet under 16 bytes is dropped. The
	// guest gets 0 in either case.
	if(packet == nullptr || size < 16)
	{
		printf("sifcmd: Dropping a command packet of 0x%X bytes at 0x%.8X outside IOP RAM.\r\n", size, packetAddress);
	}
	else
	{
		// Size and command id are written over the guest's own packet, which is then sent from
		// where it lies.
		const uint32_t header[3] = {size, 0, commandId};
		memcpy(packet, header, sizeof(header));
		m_sifMan.SendPacket(packet, size);
	}
	IopRam::SetReturn(cpu, 0);
}

void CSifCmd::SifBindRpc(CMIPSCpu& cpu)
{
	uint32_t client = cpu.state.gpr[IopRam::REG_A0].w[0];
	uint32_t serverId = cpu.state.gpr[IopRam::REG_A1].w[0];
	// Binding just notes the id in the client record; no server is looked up, so the order of bind
	// and registration doesn't matter here.
	if(!IopRam::WriteWord(m_ram, client + CLIENT_SERVER_ID, serverId))
	{
		printf("sifcmd: Client record at 0x%.8X lies outside IOP RAM.\r\n", client);
	}
	IopRam::SetReturn(cpu, 0);
}

void CSifCmd::SifRegisterRpc(CMIPSCpu& cpu)
{
	CArgumentIterator arguments(cpu);
	uint32_t server = arguments.GetNext();
	uint32_t serverId = arguments.GetNext();
	uint32_t function = arguments.GetNext();
	uint32_t buffer = arguments.GetNext();
	uint32_t cfunction = arguments.GetNext();
	uint32_t cbuffer = arguments.GetNext();
	uint32_t queue = arguments.GetNext();

	// A null server address is let through: the id is still registered, but there is no record to
	// fill in. An address that doesn't fit in RAM ends the call before anything is registered.
	uint8_t* record = (server != 0) ? IopRam::GetPointer(m_ram, server, SERVER_RECORD_SIZE) : nullptr;
	if(server != 0 && record == nullptr)
	{
		printf("sifcmd: Server record at 0x%.8X lies outside IOP RAM; server 0x%.8X not registered.\r\n", server,
		       serverId);
		IopRam::SetReturn(cpu, 0);
		return;
	}
	// Ids with bit 31 belong to the host's servers.
	if((serverId & 0x80000000) == 0)
	{
		AddServer(serverId, server);
	}
	// The record is also filled in for ids that got no server object above.
	if(record != nullptr)
	{
		const std::pair<uint32_t, uint32_t> fields[] = {
		    {SERVER_ID, serverId},         {SERVER_FUNCTION, function}, {SERVER_BUFFER, buffer},
		    {SERVER_CFUNCTION, cfunction}, {SERVER_CBUFFER, cbuffer},   {SERVER_QUEUE, queue},
		};
		for(const auto& field : fields)
		{
			memcpy(record + field.first, &field.second, 4);
		}
	}
	// The queue holds one server address, so the last server registered on it is the one it names.
	if(queue != 0 && !IopRam::WriteWord(m_ram, queue + QUEUE_SERVER, server))
	{
		printf("sifcmd: Queue record at 0x%.8X lies outside IOP RAM.\r\n", queue);
	}
	IopRam::SetReturn(cpu, 0);
}

void CSifCmd::SifSetRpcQueue(CMIPSCpu& cpu)
{
	uint32_t queue = cpu.state.gpr[IopRam::REG_A0].w[0];
	uint32_t threadId = cpu.state.gpr[IopRam::REG_A1].w[0];
	// ProcessInvocation finds the thread to run through this word.
	if(queue != 0 && !IopRam::WriteWord(m_ram, queue + QUEUE_THREAD_ID, threadId))
	{
		printf("sifcmd: Queue record at 0x%.8X lies outside IOP RAM.\r\n", queue);
	}
}

void CSifCmd::AddServer(uint32_t serverId, uint32_t serverDataAddress)
{
	// The vector may move its elements as it grows, but the server object stays put behind its
	// unique_ptr, so the pointer given to the SIF remains valid.
	m_servers.push_back({serverId, std::make_unique<CSifDynamic>(*this, serverDataAddress)});
	m_sifMan.RegisterModule(serverId, m_servers.back().server.get());
}

// Returns true when the call is to be answered at once, and false when the reply will come later
// from ReturnFromRpcInvoke.
bool CSifCmd::ProcessInvocation(uint32_t serverDataAddress, uint32_t method, const uint32_t* args, uint32_t argsSize)
{
	uint32_t function = 0, queue = 0, threadId = 0;
	// The reads stop at the first that fails; a server without a queue (0) has no thread to run
	// it.
	bool found = IopRam::ReadWord(m_ram, serverDataAddress + SERVER_FUNCTION, function) &&
	             IopRam::ReadWord(m_ram, serverDataAddress + SERVER_QUEUE, queue) && queue != 0 &&
	             IopRam::ReadWord(m_ram, queue + QUEUE_THREAD_ID, threadId);
	CIopBios::THREAD* thread = found ? m_bios.GetThread(threadId) : nullptr;
	if(thread == nullptr || m_blockAddress == 0)
	{
		// Nobody to serve it: the EE gets its answer now rather than never.
		printf("sifcmd: Server at 0x%.8X has no serving thread; answering at once.\r\n", serverDataAddress);
		return true;
	}
	// Longer arguments are cut to the buffer's size. The buffer is shared by the servers, so its
	// contents last until the next call.
	memcpy(m_ram + m_blockAddress, args, std::min<uint32_t>(argsSize, ARGUMENT_BUFFER_SIZE));

	// The thread will resume as if the server function had just been called with method, buffer
	// and size, and with the stub as its return address.
	thread->context.epc = function;
	thread->context.gpr[IopRam::REG_A0] = method;
	thread->context.gpr[IopRam::REG_A1] = m_blockAddress;
	thread->context.gpr[IopRam::REG_A2] = argsSize;
	thread->context.gpr[REG_S0] = serverDataAddress;
	thread->context.gpr[IopRam::REG_RA] = m_stubAddress;
	if(thread->status == CIopBios::THREAD_STATUS_SLEEPING)
	{
		thread->status = CIopBios::THREAD_STATUS_RUNNING;
	}
	else
	{
		// A wakeup for a thread that isn't asleep is counted instead of lost.
		thread->wakeupCount++;
	}
	return false;
}

void CSifCmd::ReturnFromRpcInvoke(CMIPSCpu& cpu)
{
	// Both registers are read before SleepThread, which may switch the CPU to another thread's
	// registers.
	uint32_t reply = cpu.state.gpr[IopRam::REG_V0].w[0];
	uint32_t server = cpu.state.gpr[REG_S0].w[0];
	m_bios.SleepThread();
	uint32_t serverId = 0;
	if(!IopRam::ReadWord(m_ram, server + SERVER_ID, serverId))
	{
		printf("sifcmd: Server record at 0x%.8X lies outside IOP RAM; reply dropped.\r\n", server);
		return;
	}
	// The length of the reply isn't known here, so the bytes available at its address are passed
	// along as the limit.
	uint32_t available = IopRam::GetAvailable(reply);
	if(available == 0)
	{
		printf("sifcmd: Reply of server 0x%.8X at 0x%.8X lies outside IOP RAM; answering without data.\r\n", serverId,
		       reply);
		// The EE is still answered, so it doesn't wait forever; with size 0 the RAM pointer only
		// stands in for data.
		m_sifMan.SendCallReplySized(serverId, m_ram, 0);
		return;
	}
	m_sifMan.SendCallReplySized(serverId, IopRam::GetPointer(m_ram, reply, available), available);
}

void CSifCmd::ClearServers()
{
	for(const SERVER& server : m_servers)
	{
		// The SIF was given plain pointers to these servers, so they are unregistered before clear
		// destroys them.
		m_sifMan.UnregisterModule(server.id);
	}
	m_servers.clear();
}

const char* CSifCmd::GetStateMemberName()
{
	return STATE_MODULES_XML;
}

void CSifCmd::SaveState(Framework::CZipArchiveWriter& archive) const
{
	auto modulesFile = new CStructCollectionStateFile(STATE_MODULES_XML);
	archive.AddFile(modulesFile);
	for(size_t i = 0; i < m_servers.size(); i++)
	{
		CStructFile file;
		// Only the record's address is saved. The id is read back from the record itself, and the
		// number in the name keeps the order of registration.
		file.SetRegister32(STATE_SERVER_DATA_ADDRESS, m_servers[i].server->GetServerDataAddress());
		modulesFile->InsertStruct(("Module" + std::to_string(i)).c_str(), file);
	}
}

void CSifCmd::LoadState(Framework::CZipArchiveReader& archive)
{
	auto stream = archive.OpenMember(STATE_MODULES_XML);
	CStructCollectionStateFile modulesFile(*stream);
	ClearServers();
	// The collection is in name order: Module10 would come before Module2.
	std::vector<std::pair<size_t, uint32_t>> servers;
	for(auto entry = modulesFile.GetStructBegin(); entry != modulesFile.GetStructEnd(); ++entry)
	{
		// Skips the 6 letters of "Module", so "Module10" gives 10. A shorter name is skipped to
		// its end and gives 0.
		size_t index = strtoul(entry->first.c_str() + std::min<size_t>(entry->first.size(), 6), nullptr, 10);
		servers.emplace_back(index, entry->second.GetRegister32(STATE_SERVER_DATA_ADDRESS));
	}
	// Sorting by number puts Module2 before Module10 again, so servers are registered in their
	// earlier order.
	std::sort(servers.begin(), servers.end());
	for(const auto& server : servers)
	{
		uint32_t serverId = 0;
		// The id comes from the record in IOP RAM, so that RAM has to be restored before this
		// runs.
		if(!IopRam::ReadWord(m_ram, server.second + SERVER_ID, serverId))
		{
			printf("sifcmd: Saved server record at 0x%.8X lies outside IOP RAM.\r\n", server.second);
			continue;
		}
		AddServer(serverId, server.second);
	}
}
