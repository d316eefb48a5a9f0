/*
 * Drives the sifcmd module as guest code does, through Invoke with arguments in registers and on
 * the stack, and checks guest RAM, threads and what reaches the SIF manager. The fixture resets a
 * kernel machine around a recording manager, which keeps registered servers, sent packets and
 * replies for the tests. Call places the arguments and Register wraps the server registration; a
 * test can then invoke the recorded server itself, or save and reload the module's state.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "iop/SifModule.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/FileIo.h"
#include "iop/modules/SifCmd.h"
#include "iop/modules/SifMan.h"
#include "tests/iop/IopKernelMachine.h"

namespace
{
	const uint32_t SERVER_RECORD = 0x40000;
	const uint32_t QUEUE_RECORD = 0x40100;
	const uint32_t STACK = 0x41000;
	const uint32_t SERVER_FUNCTION = 0x50000;
	// s0 carries the server record's address across the guest function, so the handler behind the
	// return stub knows which server to answer for.
	const unsigned int REG_S0 = 16;

	struct REPLY
	{
		uint32_t serverId;
		// The sender's pointer, not a copy, so a test can compare it with an address in IOP RAM.
		const void* data;
		uint32_t size;
	};

	class RecordingSifMan : public Iop::CSifManNull
	{
	public:
		void RegisterModule(uint32_t serverId, CSifModule* module) override
		{
			servers[serverId] = module;
		}
		void UnregisterModule(uint32_t serverId) override
		{
			servers.erase(serverId);
		}
		void SendPacket(const void* packet, uint32_t size) override
		{
			packets.emplace_back(static_cast<const uint8_t*>(packet), static_cast<const uint8_t*>(packet) + size);
		}
		void SendCallReplySized(uint32_t serverId, const void* reply, uint32_t size) override
		{
			replies.push_back({serverId, reply, size});
		}

		std::map<uint32_t, CSifModule*> servers;
		std::vector<std::vector<uint8_t>> packets;
		std::vector<REPLY> replies;
	};

	class SifCmdTest : public testing::Test
	{
	protected:
		SifCmdTest()
		    : sifMan(new RecordingSifMan())
		{
			machine.subSystem->Reset();
			machine.bios->Reset(sifMan);
			sifCmd = machine.bios->GetSifcmd();
		}

		MIPSCPUSTATE& State()
		{
			return machine.subSystem->m_cpu.state;
		}

		// The first four arguments go in a0 to a3, the rest on the stack from sp + 16, as the MIPS
		// calling convention has them: argument 4 at 0x41010, argument 5 at 0x41014.
		void Call(unsigned int function, std::vector<uint32_t> arguments)
		{
			State().gpr[IopRam::REG_SP].w[0] = STACK;
			for(size_t i = 0; i < arguments.size(); i++)
			{
				if(i < 4)
				{
					State().gpr[IopRam::REG_A0 + i].w[0] = arguments[i];
				}
				else
				{
					machine.SetWord(STACK + 4 * static_cast<uint32_t>(i), arguments[i]);
				}
			}
			// A value no test expects, so a function that leaves v0 unset doesn't pass for one
			// returning 0.
			State().gpr[IopRam::REG_V0].w[0] = 0xA5A5A5A5;
			sifCmd->Invoke(machine.subSystem->m_cpu, function);
		}

		// Function 17 takes seven arguments, so the last three, 0x43000, 0x44000 and the queue,
		// travel on the stack. A queue of 0 registers a server without one.
		void Register(uint32_t serverId, uint32_t queue = QUEUE_RECORD)
		{
			Call(17, {SERVER_RECORD, serverId, SERVER_FUNCTION, 0x42000, 0x43000, 0x44000, queue});
		}

		CIopKernelMachine machine;
		RecordingSifMan* sifMan;
		Iop::CSifCmd* sifCmd = nullptr;
	};
}

// The heap's first block is sifcmd's: its argument buffer, the pseudo
// import table at +0x8000 and the return stub after the table's name.
TEST_F(SifCmdTest, BlockAndStubPlacement)
{
	ASSERT_NE(nullptr, sifCmd);
	EXPECT_EQ(sifCmd, machine.bios->FindModule("sifcmd"));
	EXPECT_EQ(0x10000U, sifCmd->GetBlockAddress());
	EXPECT_EQ(0x18014U, sifCmd->GetStubAddress());
	// Three header words put the name at 0x1800C; its two words end at 0x18014, where the stub
	// starts with JR RA and carries 0x666, the number Invoke takes for the return.
	EXPECT_EQ((std::vector<uint32_t>{0x41E00000, 0, 0x101, 0x63666973, 0x00646D, 0x03E00008, 0x24000666}),
	          machine.Words(0x18000, 7));
	EXPECT_EQ("sifcmd", machine.bios->ReadString(0x1800C));
	EXPECT_EQ("ReturnFromRpcInvoke", sifCmd->GetFunctionName(0x666));
	EXPECT_EQ("SifRegisterRpc", sifCmd->GetFunctionName(17));
	EXPECT_EQ("unknown", sifCmd->GetFunctionName(18));
}

TEST_F(SifCmdTest, RegisterRpcWritesTheRecordsAndRegistersGuestIds)
{
	Register(0x80000001);
	// The id stays fileio's, the host server the kernel reset registered.
	ASSERT_EQ(1U, sifMan->servers.count(0x80000001));
	EXPECT_EQ(static_cast<CSifModule*>(machine.bios->GetFileIo()), sifMan->servers[0x80000001]);
	EXPECT_EQ((std::vector<uint32_t>{0x80000001, SERVER_FUNCTION, 0x42000, 0, 0x43000, 0x44000, 0, QUEUE_RECORD}),
	          machine.Words(SERVER_RECORD, 8));
	EXPECT_EQ(SERVER_RECORD, machine.Word(QUEUE_RECORD + 12));
	EXPECT_EQ(0U, State().gpr[IopRam::REG_V0].w[0]);

	Register(0x1234);
	ASSERT_EQ(1U, sifMan->servers.count(0x1234));
	EXPECT_EQ(0x1234U, machine.Word(SERVER_RECORD));

	// A record outside RAM is refused.
	testing::internal::CaptureStdout();
	Call(17, {0x1FFFFFF0, 0x99, 0, 0, 0, 0, 0});
	EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("outside IOP RAM"));
	EXPECT_EQ(0U, sifMan->servers.count(0x99));

	// Function 19 stores the thread id in the queue's first word, where a server call looks for
	// its thread.
	Call(19, {QUEUE_RECORD, 7});
	EXPECT_EQ(7U, machine.Word(QUEUE_RECORD));
	Call(15, {0x45000, 0x1234});
	EXPECT_EQ(0x1234U, machine.Word(0x45000 + 36));
}

// A call to a guest server starts its thread at the server function with the
// arguments copied (at most 0x8000 bytes) into the block; the function's
// return into the stub puts the thread back to sleep and answers.
TEST_F(SifCmdTest, GuestServerServesOnItsThread)
{
	uint32_t threadId = machine.bios->CreateThread(0x60000, 10, 0x1000);
	ASSERT_NE(CIopBios::INVALID_ID, threadId);
	machine.bios->GetThread(threadId)->status = CIopBios::THREAD_STATUS_SLEEPING;
	Call(19, {QUEUE_RECORD, threadId});
	Register(5);
	CSifModule* server = sifMan->servers[5];
	ASSERT_NE(nullptr, server);

	// 0x1000 bytes more than the argument buffer holds. A copy without the limit would run into
	// the import table at 0x18000, whose first word is checked below.
	std::vector<uint8_t> eeArgs(0x9000);
	for(size_t i = 0; i < eeArgs.size(); i++)
	{
		eeArgs[i] = static_cast<uint8_t>(i * 7 + 1);
	}
	// Clears the buffer's last word, so the comparison proves that the copy reached the end.
	machine.SetWord(0x10000 + 0x8000 - 4, 0);
	EXPECT_FALSE(server->Invoke(3, reinterpret_cast<uint32_t*>(eeArgs.data()), 0x9000, nullptr, 0, nullptr));
	EXPECT_EQ(0, memcmp(machine.subSystem->m_ram + 0x10000, eeArgs.data(), 0x8000));
	EXPECT_EQ(0x41E00000U, machine.Word(0x18000));
	CIopBios::THREAD* thread = machine.bios->GetThread(threadId);
	EXPECT_EQ(CIopBios::THREAD_STATUS_RUNNING, thread->status);
	EXPECT_EQ(SERVER_FUNCTION, thread->context.epc);
	EXPECT_EQ(3U, thread->context.gpr[IopRam::REG_A0]);
	EXPECT_EQ(0x10000U, thread->context.gpr[IopRam::REG_A1]);
	// The guest is told the full size, not the 0x8000 bytes copied.
	EXPECT_EQ(0x9000U, thread->context.gpr[IopRam::REG_A2]);
	EXPECT_EQ(SERVER_RECORD, thread->context.gpr[REG_S0]);
	EXPECT_EQ(0x18014U, thread->context.gpr[IopRam::REG_RA]);

	// A second call while it runs counts a wake-up.
	EXPECT_FALSE(server->Invoke(4, reinterpret_cast<uint32_t*>(eeArgs.data()), 16, nullptr, 0, nullptr));
	EXPECT_EQ(1U, thread->wakeupCount);

	// The return: the thread (current now) sleeps, the reply is the data at v0.
	thread->status = CIopBios::THREAD_STATUS_RUNNING;
	// Drops the counted wake-up, so no second call is waiting when the thread goes back to sleep.
	thread->wakeupCount = 0;
	machine.bios->Reschedule();
	ASSERT_EQ(threadId, machine.bios->GetCurrentThreadId());
	State().gpr[IopRam::REG_V0].w[0] = 0x47000;
	State().gpr[REG_S0].w[0] = SERVER_RECORD;
	sifCmd->Invoke(machine.subSystem->m_cpu, 0x666);
	EXPECT_EQ(CIopBios::THREAD_STATUS_SLEEPING, machine.bios->GetThread(threadId)->status);
	ASSERT_EQ(1U, sifMan->replies.size());
	EXPECT_EQ(5U, sifMan->replies[0].serverId);
	EXPECT_EQ(machine.subSystem->m_ram + 0x47000, sifMan->replies[0].data);
	// The guest returns an address without a length, so the size offered is all RAM from there to
	// the 2 MiB end.
	EXPECT_EQ(0x200000U - 0x47000, sifMan->replies[0].size);
}

// Queue 0 and a queue whose thread id is unused both get true from Invoke, an immediate answer, so
// the caller isn't left waiting.
TEST_F(SifCmdTest, ServerWithoutAThreadAnswersAtOnce)
{
	uint32_t args[4] = {};
	Register(6, 0);
	testing::internal::CaptureStdout();
	EXPECT_TRUE(sifMan->servers[6]->Invoke(1, args, sizeof(args), nullptr, 0, nullptr));
	// A queue naming no thread in use.
	machine.SetWord(QUEUE_RECORD, 40);
	Register(7);
	EXPECT_TRUE(sifMan->servers[7]->Invoke(1, args, sizeof(args), nullptr, 0, nullptr));
	EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("no serving thread"));
}

// The packet's first 16 bytes are its header, which sifcmd fills with the size and the command;
// the word at + 16 is the guest's own and must come through unchanged.
TEST_F(SifCmdTest, SendCmdFillsTheHeader)
{
	machine.SetWord(0x46000 + 16, 0xABCDEF01);
	Call(12, {0x80000011, 0x46000, 20, 0, 0, 0});
	EXPECT_EQ(0U, State().gpr[IopRam::REG_V0].w[0]);
	ASSERT_EQ(1U, sifMan->packets.size());
	std::vector<uint32_t> words(5);
	memcpy(words.data(), sifMan->packets[0].data(), 20);
	EXPECT_EQ((std::vector<uint32_t>{20, 0, 0x80000011, 0, 0xABCDEF01}), words);

	testing::internal::CaptureStdout();
	// 0x1FFFF8 + 20 = 0x20000C passes the end of RAM at 0x200000, so nothing is sent and the
	// packet count stays 1.
	Call(12, {0x80000011, 0x1FFFF8, 20, 0, 0, 0});
	EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Dropping"));
	EXPECT_EQ(1U, sifMan->packets.size());
}

TEST_F(SifCmdTest, StateListsTheGuestServers)
{
	const uint32_t records[] = {0x40000, 0x40200};
	const uint32_t ids[] = {5, 9};
	for(int i = 0; i < 2; i++)
	{
		Call(17, {records[i], ids[i], SERVER_FUNCTION, 0, 0, 0, 0});
	}
	Framework::CMemStream output;
	{
		Framework::CZipArchiveWriter writer;
		sifCmd->SaveState(writer);
		writer.Write(output);
	}
	Framework::CPtrStream stream(output.GetBuffer(), output.GetSize());
	Framework::CZipArchiveReader reader(stream);
	std::string text;
	{
		auto member = reader.OpenMember("iop_sifcmd/modules.xml");
		char buffer[256];
		for(uint64_t count = 0; (count = member->Read(buffer, sizeof(buffer))) != 0;)
		{
			text.append(buffer, static_cast<size_t>(count));
		}
	}
	EXPECT_NE(std::string::npos, text.find("\"Module0\"")) << text;
	EXPECT_NE(std::string::npos, text.find("\"Module1\"")) << text;
	EXPECT_NE(std::string::npos, text.find("\"ServerDataAddress\"")) << text;
	EXPECT_NE(std::string::npos, text.find("\"00040200\"")) << text;

	// Loading drops the current servers and registers the saved ones by
	// the ids in their records.
	Call(17, {0x40400, 11, SERVER_FUNCTION, 0, 0, 0, 0});
	// The saved state holds the record's address, not the id, so changing the id in RAM makes the
	// load register 10 and not 9.
	machine.SetWord(0x40200, 10);
	sifCmd->LoadState(reader);
	EXPECT_EQ(0U, sifMan->servers.count(11));
	EXPECT_EQ(0U, sifMan->servers.count(9));
	EXPECT_EQ(1U, sifMan->servers.count(5));
	EXPECT_EQ(1U, sifMan->servers.count(10));
}
