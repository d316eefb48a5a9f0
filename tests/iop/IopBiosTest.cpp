#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/xml/Node.h"
#include "iop/bios/IopRam.h"
#include "iop/SifModule.h"
#include "iop/modules/Module.h"
#include "iop/modules/McServ.h"
#include "iop/modules/SifMan.h"
#include "iop/modules/Sysmem.h"
#include "tests/iop/IopKernelMachine.h"

namespace
{
	const uint32_t CODE_ADDRESS = 0x100000;

	uint64_t Register64(const MIPSCPUSTATE& state, unsigned int reg)
	{
		return (static_cast<uint64_t>(state.gpr[reg].w[1]) << 32) | state.gpr[reg].w[0];
	}

	// The kernel's trap path for a SYSCALL at the stub, as the CPU leaves it.
	void RaiseSyscall(CIopKernelMachine& machine, uint32_t stub)
	{
		MIPSCPUSTATE& state = machine.subSystem->m_cpu.state;
		state.gpr[IopRam::REG_V0].w[0] = machine.Word(stub) & 0xFFFF;
		state.cop0[COP0_EPC] = stub + 4;
		state.pc = stub + 8;
		state.hasException = 1;
		machine.bios->HandleException();
	}
}

TEST(IopBiosTest, ResetWritesTheStubsTimeAndIdles)
{
	CIopKernelMachine machine;
	EXPECT_EQ((std::vector<uint32_t>{0x24020666, 0x0000000C, 0x24020667, 0x0000000C, 0x24020668, 0x0000000C}),
	          machine.Words(0x110, 6));
	EXPECT_EQ(0xFFFFFFFFU, machine.Word(0x18));
	EXPECT_EQ(0U, machine.Word(0x10));
	EXPECT_EQ(0x0BE00000ULL, machine.DoubleWord(0x20));
	MIPSCPUSTATE& state = machine.subSystem->m_cpu.state;
	EXPECT_EQ(0x120U, state.pc);
	EXPECT_EQ(1U, state.cop0[COP0_STATUS] & 1);
	EXPECT_FALSE(machine.bios->IsIdle());
	// The idle SYSCALL has run once the PC is past it.
	machine.subSystem->m_executor.Execute(1);
	EXPECT_EQ(0x128U, state.pc);
	EXPECT_TRUE(machine.bios->IsIdle());
	machine.subSystem->ExecuteCpu(false);
	EXPECT_EQ(0x120U, state.pc);
	// An idle slice: its two instructions and 1,000 more ticks.
	EXPECT_EQ(1002, machine.subSystem->ExecuteCpu(false));
	EXPECT_EQ(0x0BE00000ULL + 1002, machine.DoubleWord(0x20));
	// Records are free, and only the modules made so far exist.
	for(uint32_t id = 1; id <= CIopBios::MAX_THREAD; id++)
	{
		EXPECT_EQ(nullptr, machine.bios->GetThread(id));
	}
	for(const char* name : {"stdio",   "ioman",   "sysmem",  "modload", "sysclib",   "loadcore", "thbase", "thsemap",
	                        "thevent", "timrman", "intrman", "vblank",  "cdvdman",   "sifman",   "sifcmd", "fileio",
	                        "cdvdfsv", "libsd",   "mcserv",  "dbcman",  "dbcman320", "padman"})
	{
		EXPECT_NE(nullptr, machine.bios->FindModule(name)) << name;
	}
	EXPECT_EQ(machine.bios->FindModule("mcserv"), machine.bios->GetMcserv());
}

// 1,000 us are 33,868 ticks: the thread is passed over while the time
// equals its wake time and runs once the time is past it.
TEST(IopBiosTest, DelayedThreadWaitsUntilTheTimeIsPastItsWakeTime)
{
	CIopKernelMachine machine;
	uint32_t id = machine.StartThread(CODE_ADDRESS, 10);
	ASSERT_EQ(id, machine.bios->GetCurrentThreadId());
	EXPECT_EQ(0U, machine.bios->DelayThread(1000));
	machine.bios->Reschedule();
	const CIopBios::THREAD* thread = machine.bios->GetThread(id);
	EXPECT_EQ(0x0BE00000U + 33868, thread->wakeTimeLow);
	EXPECT_EQ(0U, thread->wakeTimeHigh);
	EXPECT_EQ(CIopBios::INVALID_ID, machine.bios->GetCurrentThreadId());
	machine.bios->CountTicks(33868);
	machine.bios->Reschedule();
	EXPECT_EQ(CIopBios::INVALID_ID, machine.bios->GetCurrentThreadId());
	machine.bios->CountTicks(1);
	machine.bios->Reschedule();
	EXPECT_EQ(id, machine.bios->GetCurrentThreadId());
	EXPECT_EQ(CODE_ADDRESS, machine.subSystem->m_cpu.state.pc);
}

// Without a current thread (inside a handler) and with ids whose record is
// not in use, the services answer -1 and leave RAM as it was.
TEST(IopBiosTest, ServicesWithoutTheirThreadOrRecordAnswerMinusOne)
{
	CIopKernelMachine machine;
	CIopBios& bios = *machine.bios;
	uint32_t semaphore = bios.CreateSemaphore(0, 1);
	ASSERT_EQ(1U, semaphore);
	uint32_t dormant = bios.CreateThread(CODE_ADDRESS, 5, 0x100);
	ASSERT_EQ(1U, dormant);
	bios.DeleteThread(dormant);
	const std::pair<const char*, std::function<uint32_t()>> cases[] = {
	    {"DelayThread", [&]() { return bios.DelayThread(100); }},
	    {"SleepThread", [&]() { return bios.SleepThread(); }},
	    {"WaitSemaphore blocking", [&]() { return bios.WaitSemaphore(semaphore); }},
	    {"StartThread freed", [&]() { return bios.StartThread(dormant); }},
	    {"StartThread 0", [&]() { return bios.StartThread(0); }},
	    {"StartThread -1", [&]() { return bios.StartThread(CIopBios::INVALID_ID); }},
	    {"StartThread 65", [&]() { return bios.StartThread(65); }},
	    {"WakeupThread", [&]() { return bios.WakeupThread(7, false); }},
	    {"iWakeupThread", [&]() { return bios.WakeupThread(0, true); }},
	    {"DeleteThread", [&]() { return bios.DeleteThread(dormant); }},
	    {"SignalSemaphore", [&]() { return bios.SignalSemaphore(2, false); }},
	    {"WaitSemaphore 64", [&]() { return bios.WaitSemaphore(64); }},
	    {"DeleteSemaphore 65", [&]() { return bios.DeleteSemaphore(65); }},
	};
	for(const auto& test : cases)
	{
		std::vector<uint8_t> before = machine.Ram();
		EXPECT_EQ(CIopBios::INVALID_ID, test.second()) << test.first;
		EXPECT_TRUE(before == machine.Ram()) << test.first;
	}
}

// A stack the heap can't give leaves the record free and writes nothing,
// not even below the heap.
TEST(IopBiosTest, CreateThreadWithoutAStackGivesMinusOne)
{
	CIopKernelMachine machine;
	const uint32_t parameters[] = {0, 0, CODE_ADDRESS, 0x1F0001, 7};
	memcpy(machine.subSystem->m_ram + 0x180000, parameters, sizeof(parameters));
	CMIPSCpu& cpu = machine.subSystem->m_cpu;
	cpu.state.gpr[IopRam::REG_A0].w[0] = 0x180000;
	std::vector<uint8_t> before = machine.Ram();
	machine.bios->FindModule("thbase")->Invoke(cpu, 4);
	EXPECT_EQ(~0ULL, Register64(cpu.state, IopRam::REG_V0));
	EXPECT_TRUE(before == machine.Ram());
	// The table holds 64 threads.
	for(uint32_t i = 1; i <= CIopBios::MAX_THREAD; i++)
	{
		ASSERT_EQ(i, machine.bios->CreateThread(CODE_ADDRESS, 1, 0x100));
	}
	EXPECT_EQ(CIopBios::INVALID_ID, machine.bios->CreateThread(CODE_ADDRESS, 1, 0x100));
}

TEST(IopBiosTest, AWaiterInAnotherStateIsAnInconsistency)
{
	CIopKernelMachine machine;
	uint32_t semaphore = machine.bios->CreateSemaphore(0, 1);
	uint32_t id = machine.bios->CreateThread(CODE_ADDRESS, 5, 0x100);
	machine.bios->GetThread(id)->waitSemaphore = semaphore;
	machine.bios->GetSemaphore(semaphore)->waitCount = 1;
	try
	{
		machine.bios->SignalSemaphore(semaphore, false);
		FAIL() << "no failure";
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ("Thread not waiting (inconsistent state).", error.what());
	}
}

// A thread interrupted with a jump pending resumes at the branch; HI and LO
// go to the k0 and k1 slots and come back when the handler returns through
// the stub at 0x118.
TEST(IopBiosTest, InterruptSavesTheBranchAndTheMultiplyState)
{
	CIopKernelMachine machine;
	uint32_t id = machine.StartThread(CODE_ADDRESS, 10);
	ASSERT_TRUE(machine.bios->RegisterIntrHandler(3, 0, 0x170000, 0x80000055));
	Iop::CSubSystem& iop = *machine.subSystem;
	MIPSCPUSTATE& state = iop.m_cpu.state;
	state.pc = CODE_ADDRESS + 0x44;
	state.delayedJumpAddr = CODE_ADDRESS + 0x400;
	state.hi[0] = 0x11111111;
	state.lo[0] = 0x22222222;
	iop.m_intc.AssertLine(3);
	iop.m_intc.AssertLine(5);
	iop.WriteIoRegister(0x1F801074, 0x28);
	machine.bios->HandleInterrupt();

	const CIopBios::THREAD* thread = machine.bios->GetThread(id);
	EXPECT_EQ(CODE_ADDRESS + 0x40, thread->context.epc);
	EXPECT_EQ(1U, thread->context.delayJump);
	EXPECT_EQ(0x11111111U, machine.Word(0x210 + 0x74));
	EXPECT_EQ(0x22222222U, machine.Word(0x210 + 0x78));
	EXPECT_EQ(0x170000U, state.pc);
	EXPECT_EQ(0xFFFFFFFF80000055ULL, Register64(state, IopRam::REG_A0));
	EXPECT_EQ(0x118ULL, Register64(state, IopRam::REG_RA));
	EXPECT_EQ(CODE_ADDRESS + 0x40, state.cop0[COP0_EPC]);
	EXPECT_EQ(2U, state.cop0[COP0_STATUS] & 2);
	EXPECT_EQ(CIopBios::INVALID_ID, machine.bios->GetCurrentThreadId());
	EXPECT_EQ(0x20U, iop.ReadIoRegister(0x1F801070));
	// No second entry while inside the handler.
	machine.bios->HandleInterrupt();
	EXPECT_EQ(0x170000U, state.pc);

	state.hi[0] = 0x33333333;
	state.lo[0] = 0x44444444;
	RaiseSyscall(machine, CIopBios::RETURN_FROM_EXCEPTION_ADDRESS);
	EXPECT_EQ(0U, state.cop0[COP0_STATUS] & 2);
	EXPECT_EQ(id, machine.bios->GetCurrentThreadId());
	EXPECT_EQ(CODE_ADDRESS + 0x40, state.pc);
	EXPECT_EQ(1U, state.delayedJumpAddr);
	EXPECT_EQ(0x11111111U, state.hi[0]);
	EXPECT_EQ(0x22222222U, state.lo[0]);

	// Line 5 has no handler: acknowledged and dropped, the thread goes on.
	machine.bios->HandleInterrupt();
	EXPECT_EQ(0U, iop.ReadIoRegister(0x1F801070));
	EXPECT_EQ(0U, state.cop0[COP0_STATUS] & 2);
	EXPECT_EQ(id, machine.bios->GetCurrentThreadId());
	EXPECT_EQ(CODE_ADDRESS + 0x40, state.pc);
}

struct IMPORT_CASE
{
	const char* description;
	uint32_t tableAddress;
	uint32_t trapAddress;
	bool served;
};

// The walk back from the trap to its table's head covers 4 KiB and stays in
// RAM; without a head the call does nothing.
TEST(IopBiosTest, ImportCallsFindTheirTableWithinFourKilobytes)
{
	const IMPORT_CASE cases[] = {
	    {"head before the stub", 0x100000, 0x100018, true},    {"head 4 KiB back", 0x100000, 0x101000, true},
	    {"head 4 KiB + 4 back", 0x100000, 0x101004, false},    {"no head down to address 0", 0x100000, 0x8, false},
	    {"trap in a mirror of RAM", 0x100000, 0x300018, true}, {"trap outside RAM", 0x100000, 0x1F800010, false},
	};
	for(const IMPORT_CASE& test : cases)
	{
		CIopKernelMachine machine;
		const uint32_t table[] = {0x41E00000, 0, 0x101, 0x63737973, 0x0062696C};
		memcpy(machine.subSystem->m_ram + test.tableAddress, table, sizeof(table));
		memcpy(machine.subSystem->m_ram + 0x180000, "four", 5);
		uint32_t trapOffset = test.trapAddress & 0x1FFFFF;
		if(test.trapAddress < 0x800000)
		{
			// sysclib's strlen.
			machine.SetWord(trapOffset, 0x2400001B);
		}
		MIPSCPUSTATE& state = machine.subSystem->m_cpu.state;
		state.gpr[IopRam::REG_A0].w[0] = 0x180000;
		state.gpr[IopRam::REG_V0].w[0] = 0x1234;
		state.cop0[COP0_EPC] = test.trapAddress;
		state.hasException = 1;
		machine.bios->HandleException();
		EXPECT_EQ(test.served ? 4U : 0x1234U, state.gpr[IopRam::REG_V0].w[0]) << test.description;
		EXPECT_EQ(0U, state.hasException) << test.description;
	}
}

// A thread's return reaches the finish stub: the record and the stack go.
TEST(IopBiosTest, FinishStubDeletesTheCurrentThread)
{
	CIopKernelMachine machine;
	uint32_t id = machine.StartThread(CODE_ADDRESS, 10, 0x400);
	// The heap begins with sifcmd's 0x8800-byte block and the SIF's
	// 0x1000-byte staging buffer.
	EXPECT_EQ(0x19800U + 0x400, machine.subSystem->m_cpu.state.gpr[IopRam::REG_SP].w[0]);
	EXPECT_EQ(0x110U, machine.subSystem->m_cpu.state.gpr[IopRam::REG_RA].w[0]);
	RaiseSyscall(machine, CIopBios::THREAD_FINISH_ADDRESS);
	EXPECT_EQ(nullptr, machine.bios->GetThread(id));
	EXPECT_EQ(0U, machine.Word(0x10));
	EXPECT_EQ(CIopBios::IDLE_FUNCTION_ADDRESS, machine.subSystem->m_cpu.state.pc);
	EXPECT_EQ(0x19800U, machine.bios->GetSysmem()->AllocateMemory(0x400));
	// With no thread current (a handler returning there), nothing changes.
	std::vector<uint8_t> before = machine.Ram();
	RaiseSyscall(machine, CIopBios::THREAD_FINISH_ADDRESS);
	EXPECT_TRUE(before == machine.Ram());
}

TEST(IopBiosTest, StateHoldsTheDynamicModuleList)
{
	CIopKernelMachine machine;
	EXPECT_EQ((std::vector<std::string>{"iopbios/dyn_modules.xml", "iop_sifcmd/modules.xml"}),
	          machine.bios->GetStateMemberNames());
	Framework::CMemStream output;
	{
		Framework::CZipArchiveWriter writer;
		machine.bios->SaveState(writer);
		writer.Write(output);
	}
	Framework::CPtrStream stream(output.GetBuffer(), output.GetSize());
	Framework::CZipArchiveReader reader(stream);
	EXPECT_EQ((Framework::CZipArchiveReader::FileNameList{"iop_sifcmd/modules.xml", "iopbios/dyn_modules.xml"}),
	          reader.ListMemberNames(".*"));
	{
		auto member = reader.OpenMember("iopbios/dyn_modules.xml");
		std::string text;
		char buffer[256];
		for(uint64_t count = 0; (count = member->Read(buffer, sizeof(buffer))) != 0;)
		{
			text.append(buffer, static_cast<size_t>(count));
		}
		EXPECT_NE(std::string::npos, text.find("StructCollection")) << text;
	}
	EXPECT_NO_THROW(machine.bios->LoadState(reader));
}

TEST(IopBiosTest, ModuleTagsRoundTrip)
{
	CIopKernelMachine machine;
	Framework::Xml::CNode input("iop", true);
	auto modules = input.AppendChild(new Framework::Xml::CNode("modules", true));
	auto add = [&](const char* name, const char* begin, const char* end)
	{
		auto module = modules->AppendChild(new Framework::Xml::CNode("module", true));
		if(name != nullptr)
			module->SetAttribute("name", name);
		if(begin != nullptr)
			module->SetAttribute("beginAddress", begin);
		if(end != nullptr)
			module->SetAttribute("endAddress", end);
	};
	add("a.irx", "00100000", "00102000");
	add("b.irx", "00102000", nullptr);
	add("c.irx", "zz", "00104000");
	add("cdrom0:\\MODULES\\D.IRX", "00104000", "00108000");
	machine.bios->LoadDebugTags(input);
	MipsModuleList list = machine.bios->GetModuleList();
	ASSERT_EQ(2U, list.size());
	EXPECT_EQ("a.irx", list.front().name);
	EXPECT_EQ(0x100000U, list.front().begin);
	EXPECT_EQ(0x102000U, list.front().end);
	EXPECT_EQ("cdrom0:\\MODULES\\D.IRX", list.back().name);

	Framework::Xml::CNode output("iop", true);
	machine.bios->SaveDebugTags(output);
	Framework::Xml::CNode* saved = output.FindChild("modules");
	ASSERT_NE(nullptr, saved);
	ASSERT_EQ(2U, saved->GetChildren().size());
	const Framework::Xml::CNode& first = *saved->GetChildren().front();
	EXPECT_STREQ("module", first.GetText());
	EXPECT_STREQ("a.irx", first.GetAttribute("name"));
	EXPECT_STREQ("00100000", first.GetAttribute("beginAddress"));
	EXPECT_STREQ("00102000", first.GetAttribute("endAddress"));

	// Loading the same tags into a reset kernel gives the same list.
	machine.Reset();
	EXPECT_TRUE(machine.bios->GetModuleList().empty());
	machine.bios->LoadDebugTags(output);
	list = machine.bios->GetModuleList();
	ASSERT_EQ(2U, list.size());
	EXPECT_EQ(0x108000U, list.back().end);
}

namespace
{
	// What the kernel hands the SIF manager.
	class RecordingSifMan : public Iop::CSifManNull
	{
	public:
		void RegisterModule(uint32_t serverId, CSifModule* module) override
		{
			servers[serverId] = module;
		}
		void SetDmaBuffer(uint32_t address, uint32_t size) override
		{
			buffers.emplace_back(address, size);
		}

		std::map<uint32_t, CSifModule*> servers;
		std::vector<std::pair<uint32_t, uint32_t>> buffers;
	};
}

// The reset registers the given SIF manager, serves sysmem's RPC through it
// and stages packets in the 4,096 bytes after sifcmd's block.
TEST(IopBiosTest, ResetTakesTheSifManager)
{
	CIopKernelMachine machine;
	auto sifMan = new RecordingSifMan();
	machine.bios->Reset(sifMan);
	EXPECT_EQ(sifMan, machine.bios->GetSifman());
	EXPECT_EQ(sifMan, machine.bios->FindModule("sifman"));
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x18800, 4096}}), sifMan->buffers);
	ASSERT_EQ(1U, sifMan->servers.count(0x80000003));
	CSifModule* sysmem = sifMan->servers[0x80000003];
	EXPECT_EQ(static_cast<CSifModule*>(machine.bios->GetSysmem()), sysmem);

	// Methods 1 and 4 allocate, 2 frees; the answer is always at once.
	uint32_t args[1] = {0x100};
	uint32_t ret[1] = {0xFFFFFFFF};
	EXPECT_TRUE(sysmem->Invoke(1, args, 4, ret, 4, nullptr));
	EXPECT_EQ(0x19800U, ret[0]);
	EXPECT_TRUE(sysmem->Invoke(4, args, 4, ret, 4, nullptr));
	EXPECT_EQ(0x19900U, ret[0]);
	args[0] = 0x19800;
	EXPECT_TRUE(sysmem->Invoke(2, args, 4, ret, 4, nullptr));
	EXPECT_EQ(0U, ret[0]);
	ret[0] = 0x1234;
	EXPECT_TRUE(sysmem->Invoke(3, args, 4, ret, 4, nullptr));
	EXPECT_EQ(0x1234U, ret[0]);
	EXPECT_EQ(0x19800U, machine.bios->GetSysmem()->AllocateMemory(0x100));

	// Without one, a null manager stands in.
	machine.bios->Reset();
	ASSERT_NE(nullptr, dynamic_cast<Iop::CSifManNull*>(machine.bios->GetSifman()));
}
