#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "iop/modules/Ioman.h"
#include "mips/MIPSCpu.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_vblankCounter.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t SYSCALL_ADDRESS = 0x00200000;
	// What v0 holds before each call: a result that leaves it alone shows.
	const uint64_t V0_UNCHANGED = 0xA5A5A5A55A5A5A5AULL;
	const uint64_t MINUS_ONE = 0xFFFFFFFFFFFFFFFFULL;

	typedef std::map<uint32_t, uint32_t> WordMap;

	const char* const STDOUT_LOG = "ps2_stdout.txt";

	// "iop.fileio.stdlogging" for the life of a test, then off again.
	class CStdLoggingPreference
	{
	public:
		explicit CStdLoggingPreference(bool value)
		{
			CAppConfig::GetInstance().DeclareBooleanPreference(Iop::CIoman::PREF_STDLOGGING, false);
			CAppConfig::GetInstance().FindBooleanPreference(Iop::CIoman::PREF_STDLOGGING)->SetValue(value);
		}
		~CStdLoggingPreference()
		{
			CAppConfig::GetInstance().FindBooleanPreference(Iop::CIoman::PREF_STDLOGGING)->SetValue(false);
		}
	};

	// A booted machine whose kernel is driven from the host: each call puts
	// the number and arguments in the registers and runs the kernel's
	// system-call entry as the loop does after a SYSCALL at 0x00200000.
	class PS2OSSyscallTest : public ::testing::Test
	{
	protected:
		PS2OSSyscallTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_stdLogging(true)
		    , m_machine(MakeMachine())
		    , m_os(m_machine->GetOs())
		    , m_ee(m_machine->GetEeContext())
		    , m_ram(m_machine->GetRam())
		{
			auto path = m_folder.Path() / "counter.elf";
			WriteBytes(path, g_vblankCounter, g_vblankCounter_SIZE);
			testing::internal::CaptureStdout();
			m_os.BootFromFile(Framework::PathToUtf8(path).c_str());
			testing::internal::GetCapturedStdout();
			WriteWord(m_ram, SYSCALL_ADDRESS, 0x0000000C);
		}

		// v0, both words.
		uint64_t Call(uint32_t number, std::vector<uint32_t> arguments = {})
		{
			MIPSCPUSTATE& state = m_ee.state;
			state.cop0[COP0_EPC] = SYSCALL_ADDRESS;
			state.pc = SYSCALL_ADDRESS + 4;
			state.gpr[3].w[0] = number;
			state.gpr[2].w[0] = static_cast<uint32_t>(V0_UNCHANGED);
			state.gpr[2].w[1] = static_cast<uint32_t>(V0_UNCHANGED >> 32);
			for(unsigned int i = 0; i < 4; i++)
			{
				state.gpr[4 + i].w[0] = (i < arguments.size()) ? arguments[i] : 0;
			}
			state.hasException = 1;
			std::string logged = TestSupport::ReadFile(STDOUT_LOG);
			testing::internal::CaptureStdout();
			m_os.HandleSyscall();
			m_output = testing::internal::GetCapturedStdout();
			// The debug channel writes to the IOP's standard output, the log
			// file: what it adds counts as output too.
			std::string loggedAfter = TestSupport::ReadFile(STDOUT_LOG);
			EXPECT_EQ(logged, loggedAfter.substr(0, logged.size()));
			m_output += loggedAfter.substr(std::min(logged.size(), loggedAfter.size()));
			EXPECT_EQ(0U, state.hasException);
			return (static_cast<uint64_t>(state.gpr[2].w[1]) << 32) | state.gpr[2].w[0];
		}

		void Snapshot()
		{
			m_before.assign(m_ram, m_ram + PS2::EE_RAM_SIZE);
		}

		// The words that changed since the snapshot.
		WordMap Changes() const
		{
			WordMap changes;
			const uint32_t page = 0x1000;
			for(uint32_t base = 0; base < PS2::EE_RAM_SIZE; base += page)
			{
				if(memcmp(m_before.data() + base, m_ram + base, page) == 0)
				{
					continue;
				}
				for(uint32_t offset = base; offset < base + page; offset += 4)
				{
					uint32_t after = ReadWord(m_ram, offset);
					if(after != ReadWord(m_before.data(), offset))
					{
						changes[offset] = after;
					}
				}
			}
			return changes;
		}

		void WriteString(uint32_t address, const std::string& text)
		{
			memcpy(m_ram + address, text.c_str(), text.size() + 1);
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		CStdLoggingPreference m_stdLogging;
		std::unique_ptr<CPS2VM> m_machine;
		CPS2OS& m_os;
		CMIPSCpu& m_ee;
		uint8_t* m_ram;
		std::string m_output;
		std::vector<uint8_t> m_before;
	};

	struct SYSCALL_CASE
	{
		const char* name;
		uint32_t number;
		std::vector<uint32_t> arguments;
		uint64_t v0;
		WordMap changes;
		std::string output;
	};
}

// One program's worth of calls that don't switch threads, in order (each
// row sees what the rows before it left): v0 both words, every RAM word that
// changed and the console text.
TEST_F(PS2OSSyscallTest, KernelTableInOrder)
{
	// Parameter blocks and buffers the calls point at.
	const uint32_t semaphoreBlock = 0x00200100;
	WriteWord(m_ram, semaphoreBlock + 4, 3); // maximum
	WriteWord(m_ram, semaphoreBlock + 8, 0); // initial count
	const uint32_t threadBlock = 0x00200200;
	const uint32_t threadWords[6] = {0, 0x00100100, 0x00300000, 0x1000, 0x00108000, 5};
	memcpy(m_ram + threadBlock, threadWords, sizeof(threadWords));
	// Inside the new thread's context, which creation zeroes.
	WriteWord(m_ram, 0x00300F60, 0x12345678);
	const uint32_t statusBlock = 0x00200300;
	const uint32_t semaphoreStatus = 0x00200400;
	for(uint32_t i = 0; i < 4; i++)
	{
		WriteWord(m_ram, semaphoreStatus + 4 * i, 0xEEEEEEEE);
	}
	WriteWord(m_ram, 0x00200504, 0x77);
	// A debug channel: its open block, its buffer descriptor and a packet
	// of 12 header bytes and 6 of text.
	WriteWord(m_ram, 0x00200600, 0x11);
	WriteWord(m_ram, 0x00200604, 0x00200700);
	WriteWord(m_ram, 0x00200610, 1);
	WriteWord(m_ram, 0x0020070C, 0x99);
	WriteWord(m_ram, 0x00200710, 0xA0200800);
	m_ram[0x00200800] = 18;
	WriteString(0x0020080C, "hello\n");
	WriteWord(m_ram, 0x00200620, 0x80200900);
	WriteString(0x00200900, "kernel text");
	m_ee.state.gpr[28].w[0] = 0x00108000;

	const uint64_t unchanged = V0_UNCHANGED;
	const SYSCALL_CASE cases[] = {
	    // The main thread: the stack ends at the top of RAM, its context
	    // below; thread 1 takes the first schedule node.
	    {"InitMainThread",
	     0xFFFFFFC4,
	     {0, 0xFFFFFFFF, 0x10000},
	     0x01FFFD60,
	     {{0x00000, 1},
	      {0x11030, 1},
	      {0x11034, 1},
	      {0x11038, 0x01FFFD60},
	      {0x1103C, 0x01FF0000},
	      {0x11054, 1},
	      {0x1105C, 15},
	      {0x30008, 1},
	      {0x30010, 1},
	      {0x30018, 0xFFFFFFFF},
	      {0x3001C, 1}},
	     ""},
	    {"InitHeap", 0x3D, {0x00180000, 0x10000}, 0x00190000, {{0x11040, 0x00190000}}, ""},
	    {"GetHeapEnd", 0x3E, {}, 0x00190000, {}, ""},
	    {"InitHeap up to the stack", 0x3D, {0x00180000, 0xFFFFFFFF}, 0x01FF0000, {{0x11040, 0x01FF0000}}, ""},
	    {"GetThreadId", 0x2F, {}, 1, {}, ""},
	    {"CreateSemaphore", 0x40, {0x80000000 | semaphoreBlock}, 1, {{0xE000, 1}, {0xE008, 3}}, ""},
	    // Thread 2 behind thread 1 in the schedule; its context zeroed, then
	    // sp, fp, gp and ra set.
	    {"CreateThread",
	     0x20,
	     {threadBlock},
	     2,
	     {{0x11060, 1},
	      {0x11064, 2},
	      {0x11068, 0x00300D60},
	      {0x1106C, 0x00300000},
	      {0x11070, 0x01FF0000},
	      {0x11074, 0x00100100},
	      {0x11078, 5},
	      {0x11084, 2},
	      {0x11088, 0x1000},
	      {0x1108C, 15},
	      {0x30018, 2},
	      {0x30020, 2},
	      {0x30024, 5},
	      {0x30028, 0xFFFFFFFF},
	      {0x3002C, 1},
	      {0x00300F20, 0x00108000},
	      {0x00300F30, 0x00300D60},
	      {0x00300F40, 0x00300D60},
	      {0x00300F50, 0x1FC03000},
	      {0x00300F60, 0}},
	     ""},
	    {"StartThread",
	     0x22,
	     {2, 0x80001234},
	     2,
	     {{0x11064, 1}, {0x00300DA0, 0x80001234}, {0x00300DA4, 0xFFFFFFFF}},
	     ""},
	    {"GetThreadStatus",
	     0x30,
	     {2, statusBlock},
	     1,
	     {{statusBlock, 1},
	      {statusBlock + 8, 0x00300000},
	      {statusBlock + 12, 0x1000},
	      {statusBlock + 20, 5},
	      {statusBlock + 24, 5}},
	     ""},
	    {"GetThreadStatus of a free record", 0x30, {7, statusBlock}, MINUS_ONE, {}, ""},
	    {"GetThreadStatus past the table", 0x30, {256, 0}, MINUS_ONE, {}, ""},
	    {"GetThreadStatus into a block past RAM", 0x30, {2, 0x01FFFFF0}, MINUS_ONE, {}, ""},
	    {"PollSemaphore at 0", 0x45, {1}, MINUS_ONE, {}, ""},
	    {"iSignalSema without waiters", 0x43, {1}, 1, {{0xE004, 1}}, ""},
	    {"iPollSema", 0x46, {1}, 1, {{0xE004, 0}}, ""},
	    {"GetSemaphoreStatus",
	     0x48,
	     {1, semaphoreStatus},
	     1,
	     {{semaphoreStatus, 0}, {semaphoreStatus + 4, 3}, {semaphoreStatus + 12, 0}},
	     ""},
	    {"SignalSemaphore of a free id", 0x42, {2}, MINUS_ONE, {}, ""},
	    {"WaitSemaphore past the table", 0x44, {256}, MINUS_ONE, {}, ""},
	    // The handler address loses its segment bits.
	    {"AddIntcHandler",
	     0x10,
	     {2, 0x80100200, 0, 0x55},
	     1,
	     {{0xA000, 1}, {0xA004, 2}, {0xA008, 0x00100200}, {0xA00C, 0x55}, {0xA010, 0x00108000}},
	     ""},
	    {"AddIntcHandler of line 32", 0x10, {32, 0x00100200}, MINUS_ONE, {}, ""},
	    {"RemoveIntcHandler", 0x11, {0, 1}, 0, {{0xA000, 0}}, ""},
	    {"RemoveIntcHandler again", 0x11, {0, 1}, MINUS_ONE, {}, ""},
	    {"RemoveIntcHandler past the table", 0x11, {0, 129}, MINUS_ONE, {}, ""},
	    {"AddDmacHandler",
	     0x12,
	     {5, 0x00100300, 0, 7},
	     1,
	     {{0xC000, 1}, {0xC004, 5}, {0xC008, 0x00100300}, {0xC00C, 7}, {0xC010, 0x00108000}},
	     ""},
	    {"RemoveDmacHandler", 0x13, {0, 1}, 0, {{0xC000, 0}}, ""},
	    {"RemoveDmacHandler of a free record", 0x13, {0, 1}, 0, {}, ""},
	    {"RemoveDmacHandler of id 0", 0x13, {0, 0}, MINUS_ONE, {}, ""},
	    {"CreateThread with its context past RAM", 0x20, {0x01FFFFF0}, MINUS_ONE, {}, ""},
	    {"SetSyscall", 0x74, {0x20, 0x80100400}, 0, {{0x10080, 0x80100400}}, ""},
	    {"SetSyscall past the table", 0x74, {0xFC, 0x80100400}, MINUS_ONE, {}, ""},
	    {"SetSyscall of 128", 0x74, {0x80, 0x80100400}, MINUS_ONE, {}, ""},
	    {"GetMemorySize", 0x7F, {}, 0x02000000, {}, ""},
	    {"FlushCache", 0x64, {}, unchanged, {}, ""},
	    {"Unknown", 0x47, {}, unchanged, {}, "PS2OS: Unknown system call (47) called from 0x00200004.\r\n"},
	    {"Past the table", 0x80, {}, unchanged, {}, ""},
	    {"SetVSyncFlag", 0x73, {0x00200500, 0x80200504}, 0, {{0x00200500, 1}, {0x00200504, 0}}, ""},
	    {"SetVSyncFlag past RAM", 0x73, {0x00200508, 0x02000000}, MINUS_ONE, {}, ""},
	    {"Deci2Call open", 0x7C, {1, 0x00200600}, 1, {{0x8000, 1}, {0x8004, 0x11}, {0x8008, 0x00200700}}, ""},
	    {"Deci2Call send", 0x7C, {3, 0x00200610}, 1, {}, "hello\n"},
	    {"Deci2Call send on a closed channel", 0x7C, {3, 0x00200614}, 1, {}, ""},
	    {"Deci2Call 4", 0x7C, {4, 0x00200610}, 1, {{0x0020070C, 0}}, ""},
	    {"Deci2Call kputs", 0x7C, {16, 0x00200620}, unchanged, {}, "kernel text"},
	    {"Deci2Call 5",
	     0x7C,
	     {5, 0x00200620},
	     unchanged,
	     {},
	     "PS2OS: Unknown Deci2Call function (0x00000005) called. PC: 0x00200004.\r\n"},
	    {"TerminateThread", 0x25, {2}, 0, {{0x11064, 4}}, ""},
	    {"GetThreadStatus of an ended thread", 0x30, {2, 0}, 0x10, {}, ""},
	    // Out of the schedule: thread 1's node ends the list again.
	    {"DeleteThread", 0x21, {2}, 0, {{0x11060, 0}, {0x30018, 0xFFFFFFFF}, {0x3002C, 0}}, ""},
	    {"DeleteThread again", 0x21, {2}, MINUS_ONE, {}, ""},
	    {"DeleteSemaphore", 0x41, {1}, 1, {{0xE000, 0}}, ""},
	    {"DeleteSemaphore again", 0x41, {1}, MINUS_ONE, {}, ""},
	};
	for(const auto& entry : cases)
	{
		Snapshot();
		EXPECT_EQ(entry.v0, Call(entry.number, entry.arguments)) << entry.name;
		EXPECT_EQ(entry.changes, Changes()) << entry.name;
		EXPECT_EQ(entry.output, m_output) << entry.name;
		// No call here switches threads; a negative number is negated in v1.
		EXPECT_EQ(SYSCALL_ADDRESS + 4, m_ee.state.pc) << entry.name;
		uint32_t number = (static_cast<int32_t>(entry.number) < 0) ? 0 - entry.number : entry.number;
		EXPECT_EQ(number, m_ee.state.gpr[3].w[0]) << entry.name;
	}
}

TEST_F(PS2OSSyscallTest, CustomTableCallsRunThroughTheDispatcher)
{
	EXPECT_EQ(0U, Call(0x74, {0x20, 0x00100400}));
	EXPECT_EQ(MINUS_ONE, Call(0x74, {0xFC, 0x00100400}));
	m_ee.state.cop0[COP0_STATUS] = 0;
	Snapshot();
	EXPECT_EQ(V0_UNCHANGED, Call(0x20, {0x00200200}));
	EXPECT_EQ(WordMap(), Changes());
	EXPECT_EQ(0x1FC00100U, m_ee.state.pc);
	EXPECT_EQ(SYSCALL_ADDRESS + 4, m_ee.state.cop0[COP0_EPC]);
	EXPECT_EQ(2U, m_ee.state.cop0[COP0_STATUS]);
	// 0xFC was refused and lies past the table: nothing runs.
	m_ee.state.cop0[COP0_STATUS] = 0;
	EXPECT_EQ(V0_UNCHANGED, Call(0xFC));
	EXPECT_EQ(SYSCALL_ADDRESS + 4, m_ee.state.pc);
	EXPECT_EQ("", m_output);
}

// Full tables answer -1 in both words and write nothing.
TEST_F(PS2OSSyscallTest, FullTablesRefuse)
{
	for(uint32_t id = 0; id < 256; id++)
	{
		WriteWord(m_ram, 0x11000 + 48 * id, 1);
	}
	for(uint32_t id = 1; id <= 31; id++)
	{
		WriteWord(m_ram, 0x8000 + 12 * (id - 1), 1);
	}
	for(uint32_t id = 1; id <= 255; id++)
	{
		WriteWord(m_ram, 0xE000 + 16 * (id - 1), 1);
	}
	// The dispatchers scan 127 records: the 128th is never handed out.
	for(uint32_t id = 1; id <= 127; id++)
	{
		WriteWord(m_ram, 0xA000 + 20 * (id - 1), 1);
		WriteWord(m_ram, 0xC000 + 20 * (id - 1), 1);
	}
	const uint32_t threadWords[6] = {0, 0x00100100, 0x00300000, 0x1000, 0, 5};
	memcpy(m_ram + 0x00200200, threadWords, sizeof(threadWords));
	WriteWord(m_ram, 0x00200600, 0x11);
	WriteWord(m_ram, 0x00200604, 0x00200700);

	const std::pair<uint32_t, std::vector<uint32_t>> calls[] = {
	    {0x20, {0x00200200}},          {0x7C, {1, 0x00200600}},       {0x40, {0x00200100}},
	    {0x10, {2, 0x00100200, 0, 0}}, {0x12, {2, 0x00100200, 0, 0}},
	};
	for(const auto& call : calls)
	{
		Snapshot();
		EXPECT_EQ(MINUS_ONE, Call(call.first, call.second)) << std::hex << call.first;
		EXPECT_EQ(WordMap(), Changes()) << std::hex << call.first;
	}
}

TEST_F(PS2OSSyscallTest, InterruptAndDmaMasks)
{
	CINTC& intc = m_machine->GetIntc();
	CDMAC& dmac = m_machine->GetDmac();
	// Each row: call, argument, v0, INTC_MASK and D_STAT's mask half after.
	const struct
	{
		uint32_t number;
		uint32_t argument;
		uint64_t v0;
		uint32_t intcMask;
		uint32_t dmacMask;
	} cases[] = {
	    {0x14, 2, 1, 0x4, 0},
	    {0x14, 2, 1, 0x4, 0},
	    {0x14, 11, 1, 0x804, 0},
	    {0x15, 11, 1, 0x4, 0},
	    {0x15, 11, 1, 0x4, 0},
	    {0x14, 32, MINUS_ONE, 0x4, 0},
	    {0x15, 0xFFFFFFFF, MINUS_ONE, 0x4, 0},
	    // Enabling a channel enables the DMAC line too.
	    {0x16, 5, 1, 0x6, 0x20},
	    {0x16, 5, 1, 0x6, 0x20},
	    {0x16, 9, 1, 0x6, 0x220},
	    {0x17, 5, 1, 0x6, 0x200},
	    {0x17, 5, 1, 0x6, 0x200},
	    {0x16, 20, 1, 0x6, 0x200},
	    {0x17, 32, MINUS_ONE, 0x6, 0x200},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(entry.v0, Call(entry.number, {entry.argument})) << std::hex << entry.number << " " << entry.argument;
		EXPECT_EQ(entry.intcMask, intc.GetMask()) << std::hex << entry.number << " " << entry.argument;
		EXPECT_EQ(entry.dmacMask, dmac.GetDStat() >> 16) << std::hex << entry.number << " " << entry.argument;
	}
}

// Three threads wait on one semaphore; one signal readies the first of them
// and hands it the id in v0; the other two keep waiting, the count stays 0.
TEST_F(PS2OSSyscallTest, SignalReadiesOneWaiter)
{
	WriteWord(m_ram, 0x00200104, 3);
	const uint32_t threadWords[6] = {0, 0x00100100, 0x00300000, 0x1000, 0, 1};
	memcpy(m_ram + 0x00200200, threadWords, sizeof(threadWords));
	auto current = [&]() { return ReadWord(m_ram, 0); };
	auto status = [&](uint32_t id) { return ReadWord(m_ram, 0x11000 + 48 * id + 4); };

	EXPECT_EQ(0x01FFFD60U, Call(0x3C, {0, 0xFFFFFFFF, 0x10000}));
	EXPECT_EQ(1U, Call(0x40, {0x00200100}));
	for(uint32_t id = 2; id <= 4; id++)
	{
		// Each gets its own stack: 0x1000 further up.
		WriteWord(m_ram, 0x00200208, 0x00300000 + 0x1000 * id);
		EXPECT_EQ(id, Call(0x20, {0x00200200}));
		EXPECT_EQ(id, Call(0x22, {id, 0}));
	}
	// The main thread sleeps; 2, 3 and 4 block in turn; then the idle
	// thread runs.
	// v0 is the next thread's after each switch; the blocked thread's
	// saved v0 is the one it had.
	auto savedV0 = [&](uint32_t contextAddress) {
		return (static_cast<uint64_t>(ReadWord(m_ram, contextAddress + 36)) << 32) |
		       ReadWord(m_ram, contextAddress + 32);
	};
	EXPECT_EQ(0U, Call(0x32));
	EXPECT_EQ(V0_UNCHANGED, savedV0(0x01FFFD60));
	EXPECT_EQ(2U, current());
	EXPECT_EQ(0x00100100U, m_ee.state.pc);
	for(uint32_t id = 2; id <= 4; id++)
	{
		ASSERT_EQ(id, current());
		EXPECT_EQ(0U, Call(0x44, {1}));
		EXPECT_EQ(V0_UNCHANGED, savedV0(0x00300D60 + 0x1000 * id));
	}
	EXPECT_EQ(0U, current());
	EXPECT_EQ(0x1FC03100U, m_ee.state.pc);
	EXPECT_EQ(3U, ReadWord(m_ram, 0xE00C));

	EXPECT_EQ(1U, Call(0x43, {1}));
	EXPECT_EQ(0U, current());
	EXPECT_EQ((std::vector<uint32_t>{2, 1, 3, 3}), (std::vector<uint32_t>{status(1), status(2), status(3), status(4)}));
	EXPECT_EQ(0U, ReadWord(m_ram, 0xE004));
	EXPECT_EQ(2U, ReadWord(m_ram, 0xE00C));
	EXPECT_EQ(15U, ReadWord(m_ram, 0x11000 + 48 * 2 + 44));
	EXPECT_EQ(1U, savedV0(0x00302D60));
	EXPECT_EQ(V0_UNCHANGED, savedV0(0x00303D60));

	// The idle loop's reschedule runs it: back after its WaitSema with the
	// id in v0.
	EXPECT_EQ(1U, Call(0x666));
	EXPECT_EQ(2U, current());
	EXPECT_EQ(SYSCALL_ADDRESS + 4, m_ee.state.pc);

	// It wakes the main thread, which wins on priority.
	Call(0x33, {1});
	EXPECT_EQ(1U, current());
	EXPECT_EQ(1U, status(1));
}

// Thread 2 and the main thread share priority 3. A rotation whose first
// thread of that priority is the current one reschedules too, which moves
// the current thread behind its equal; the next rotation switches.
TEST_F(PS2OSSyscallTest, PriorityChangesAndRotation)
{
	const uint32_t threadWords[6] = {0, 0x00100100, 0x00300000, 0x1000, 0, 3};
	memcpy(m_ram + 0x00200200, threadWords, sizeof(threadWords));
	auto current = [&]() { return ReadWord(m_ram, 0); };
	auto schedule = [&]()
	{
		std::vector<uint32_t> order;
		for(int32_t node = static_cast<int32_t>(ReadWord(m_ram, 0x30008)); node != -1 && order.size() < 8;
		    node = static_cast<int32_t>(ReadWord(m_ram, 0x30000 + 16 * node + 8)))
		{
			order.push_back(ReadWord(m_ram, 0x30000 + 16 * node));
		}
		return order;
	};

	Call(0x3C, {0, 0xFFFFFFFF, 0x10000});
	EXPECT_EQ(0U, Call(0x29, {1, 3}));
	EXPECT_EQ(2U, Call(0x20, {0x00200200}));
	EXPECT_EQ(2U, Call(0x22, {2, 0x44}));
	EXPECT_EQ((std::vector<uint32_t>{1, 2}), schedule());

	EXPECT_EQ(3U, Call(0x2B, {3}));
	EXPECT_EQ(1U, current());
	EXPECT_EQ((std::vector<uint32_t>{2, 1}), schedule());
	EXPECT_EQ(SYSCALL_ADDRESS + 4, m_ee.state.pc);

	Call(0x2B, {3});
	EXPECT_EQ(2U, current());
	EXPECT_EQ((std::vector<uint32_t>{1, 2}), schedule());
	// Thread 2 starts at its entry with its argument and its own stack.
	EXPECT_EQ(0x00100100U, m_ee.state.pc);
	EXPECT_EQ(0x44U, m_ee.state.gpr[4].w[0]);
	EXPECT_EQ(0x00300D60U, m_ee.state.gpr[29].w[0]);
	EXPECT_EQ(0U, m_ee.state.gpr[2].w[0]);
	// The main thread kept the rotation's result.
	EXPECT_EQ(3U, ReadWord(m_ram, 0x01FFFD60 + 32));

	// No priority 7 in the schedule: nothing moves.
	EXPECT_EQ(7U, Call(0x2B, {7}));
	EXPECT_EQ(2U, current());

	// Thread 2 gives itself a higher value and loses the processor; its
	// context keeps the old priority as its result.
	Call(0x29, {2, 9});
	EXPECT_EQ(1U, current());
	EXPECT_EQ((std::vector<uint32_t>{1, 2}), schedule());
	EXPECT_EQ(9U, ReadWord(m_ram, 0x11000 + 48 * 2 + 24));
	EXPECT_EQ(3U, ReadWord(m_ram, 0x00300D60 + 32));
	EXPECT_EQ(MINUS_ONE, Call(0x29, {5, 1}));

	// The main thread ends: thread 2 runs.
	Call(0x23);
	EXPECT_EQ(2U, current());
	EXPECT_EQ(4U, ReadWord(m_ram, 0x11000 + 48 + 4));
}

TEST_F(PS2OSSyscallTest, DebugChannelSendsOnlyWhatFits)
{
	WriteWord(m_ram, 0x00200600, 0x11);
	WriteWord(m_ram, 0x00200604, 0x00200700);
	WriteWord(m_ram, 0x00200610, 1);
	WriteWord(m_ram, 0x00200710, 0x00200800);
	WriteString(0x0020080C, "text");
	ASSERT_EQ(1U, Call(0x7C, {1, 0x00200600}));
	// A length below the header's 12 bytes, and a packet running past RAM.
	m_ram[0x00200800] = 11;
	EXPECT_EQ(1U, Call(0x7C, {3, 0x00200610}));
	EXPECT_EQ("", m_output);
	m_ram[0x00200800] = 16;
	EXPECT_EQ(1U, Call(0x7C, {3, 0x00200610}));
	EXPECT_EQ("text", m_output);
	WriteWord(m_ram, 0x00200710, 0x01FFFFF8);
	m_ram[0x01FFFFF8] = 200;
	EXPECT_EQ(1U, Call(0x7C, {3, 0x00200610}));
	EXPECT_EQ("", m_output);
	// A descriptor past RAM, a block past RAM.
	WriteWord(m_ram, 0x00200604, 0x01FFFFF0);
	EXPECT_EQ(2U, Call(0x7C, {1, 0x00200600}));
	WriteWord(m_ram, 0x00200610, 2);
	EXPECT_EQ(1U, Call(0x7C, {3, 0x00200610}));
	EXPECT_EQ("", m_output);
	EXPECT_EQ(MINUS_ONE, Call(0x7C, {3, 0x02000000}));
	// A string that runs to the end of RAM stops there.
	WriteWord(m_ram, 0x00200620, 0x01FFFFFC);
	memcpy(m_ram + 0x01FFFFFC, "abcd", 4);
	Call(0x7C, {16, 0x00200620});
	EXPECT_EQ("abcd", m_output);
}

TEST_F(PS2OSSyscallTest, Dumps)
{
	const uint32_t threadWords[6] = {0, 0x00100100, 0x00300000, 0x1000, 0, 5};
	memcpy(m_ram + 0x00200200, threadWords, sizeof(threadWords));
	m_ee.state.gpr[28].w[0] = 0x00108000;
	Call(0x3C, {0, 0xFFFFFFFF, 0x10000});
	Call(0x20, {0x00200200});
	Call(0x10, {2, 0x80100200, 0, 0});
	Call(0x10, {11, 0x00100280, 0, 0});
	Call(0x11, {0, 1});
	Call(0x12, {5, 0x00100300, 0, 0});

	testing::internal::CaptureStdout();
	m_os.DumpThreadSchedule();
	m_os.DumpIntcHandlers();
	m_os.DumpDmacHandlers();
	EXPECT_EQ("Thread Schedule Information\r\n"
	          "---------------------------\r\n"
	          "Status:             Running, ID: 01, Priority: 00, EPC: 0x00000000, RA: 0x00000000, WaitSema: 0.\r\n"
	          "Status:  Suspended/Sleeping, ID: 02, Priority: 05, EPC: 0x00100100, RA: 0x1FC03000, WaitSema: 0.\r\n"
	          "INTC Handlers Information\r\n"
	          "-------------------------\r\n"
	          "ID: 02, Line: 11, Address: 0x00100280.\r\n"
	          "DMAC Handlers Information\r\n"
	          "-------------------------\r\n"
	          "ID: 01, Channel: 5, Address: 0x00100300.\r\n",
	          testing::internal::GetCapturedStdout());
}

// With a GS handler: the CRT mode, IMR and the field bit of CSR.
TEST_F(PS2OSSyscallTest, GsServices)
{
	TestSupport::CGSHandlerStub* gs = nullptr;
	m_machine->CreateGSHandler(
	    [&]()
	    {
		    gs = new TestSupport::CGSHandlerStub();
		    return gs;
	    });
	ASSERT_NE(nullptr, gs);
	EXPECT_EQ(V0_UNCHANGED, Call(0x02, {1, 3, 0}));
	EXPECT_EQ(3U, gs->CrtMode());
	EXPECT_EQ(V0_UNCHANGED, Call(0x71, {0x7F00}));
	EXPECT_EQ(0x7F00U, gs->PrivRegs().imr);

	// CSR bit 13 is the field; the flag word is 1 either way.
	WriteWord(m_ram, 0x00200504, 0x77);
	EXPECT_EQ(0U, Call(0x73, {0x00200500, 0x00200504}));
	EXPECT_EQ(1U, ReadWord(m_ram, 0x00200500));
	EXPECT_EQ(0U, ReadWord(m_ram, 0x00200504));
	gs->EndVBlank();
	EXPECT_EQ(0U, Call(0x73, {0x00200500, 0x00200504}));
	EXPECT_EQ(0x2000U, ReadWord(m_ram, 0x00200504));
}

// A wake-up sent to a thread that isn't sleeping is kept for its next
// SleepThread; InitMainThread again keeps one node for the main thread; a
// waiting count that no thread matches doesn't swallow a signal.
TEST_F(PS2OSSyscallTest, WakeupsAndStaleRecords)
{
	const uint32_t threadWords[6] = {0, 0x00100100, 0x00300000, 0x1000, 0, 5};
	memcpy(m_ram + 0x00200200, threadWords, sizeof(threadWords));
	WriteWord(m_ram, 0x00200104, 3);
	auto current = [&]() { return ReadWord(m_ram, 0); };
	auto schedule = [&]()
	{
		std::vector<uint32_t> order;
		for(int32_t node = static_cast<int32_t>(ReadWord(m_ram, 0x30008)); node != -1 && order.size() < 8;
		    node = static_cast<int32_t>(ReadWord(m_ram, 0x30000 + 16 * node + 8)))
		{
			order.push_back(ReadWord(m_ram, 0x30000 + 16 * node));
		}
		return order;
	};
	Call(0x3C, {0, 0xFFFFFFFF, 0x10000});
	ASSERT_EQ(2U, Call(0x20, {0x00200200}));
	Call(0x22, {2, 0});

	Snapshot();
	EXPECT_EQ(V0_UNCHANGED, Call(0x34, {2}));
	EXPECT_EQ((WordMap{{0x11080, 1}}), Changes());
	EXPECT_EQ(1U, current());

	Call(0x32);
	EXPECT_EQ(2U, current());
	EXPECT_EQ(2U, ReadWord(m_ram, 0x11034));
	// Thread 2 has a wake-up in store: it goes on.
	Snapshot();
	EXPECT_EQ(V0_UNCHANGED, Call(0x32));
	EXPECT_EQ((WordMap{{0x11080, 0}}), Changes());
	EXPECT_EQ(2U, current());
	EXPECT_EQ(SYSCALL_ADDRESS + 4, m_ee.state.pc);
	Call(0x33, {1});
	EXPECT_EQ(1U, current());
	EXPECT_EQ(1U, ReadWord(m_ram, 0x11034));

	Snapshot();
	EXPECT_EQ(V0_UNCHANGED, Call(0x33, {300}));
	EXPECT_EQ(V0_UNCHANGED, Call(0x33, {7}));
	EXPECT_EQ(WordMap(), Changes());

	EXPECT_EQ((std::vector<uint32_t>{1, 2}), schedule());
	EXPECT_EQ(0x01FFFD60U, Call(0x3C, {0, 0xFFFFFFFF, 0x10000}));
	EXPECT_EQ((std::vector<uint32_t>{1, 2}), schedule());
	// A stack past RAM: refused, nothing written.
	Snapshot();
	EXPECT_EQ(MINUS_ONE, Call(0x3C, {0, 0x02000000, 0x1000}));
	EXPECT_EQ(WordMap(), Changes());

	ASSERT_EQ(1U, Call(0x40, {0x00200100}));
	WriteWord(m_ram, 0xE00C, 5);
	Snapshot();
	EXPECT_EQ(1U, Call(0x42, {1}));
	// The reschedule after it costs the main thread a unit of quota.
	EXPECT_EQ((WordMap{{0xE004, 1}, {0xE00C, 0}, {0x1105C, 14}}), Changes());
	EXPECT_EQ(1U, current());
}

// With "iop.fileio.stdlogging" off the IOP has no standard output: the debug
// channel's text is refused with ioman's line, and no log file is written.
TEST(PS2OSDebugChannelTest, WithoutLoggingTheTextIsRefused)
{
	TestSupport::CTempDirectory folder;
	CCurrentDirectory currentDirectory(folder.Path());
	CStdLoggingPreference logging(false);
	auto machine = MakeMachine();
	uint8_t* ram = machine->GetRam();
	CMIPSCpu& ee = machine->GetEeContext();
	WriteWord(ram, 0x00200000, 0x0000000C);
	WriteWord(ram, 0x00200620, 0x00200630);
	memcpy(ram + 0x00200630, "kernel text", 12);
	ee.state.cop0[COP0_EPC] = 0x00200000;
	ee.state.pc = 0x00200004;
	ee.state.gpr[3].w[0] = 0x7C;
	ee.state.gpr[4].w[0] = 16;
	ee.state.gpr[5].w[0] = 0x00200620;
	ee.state.hasException = 1;
	testing::internal::CaptureStdout();
	machine->GetOs().HandleSyscall();
	EXPECT_EQ("Iop::CIoman::Write: Error occured while trying to write file : Invalid file handle.\r\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_FALSE(std::filesystem::exists(folder.Path() / STDOUT_LOG));
}
