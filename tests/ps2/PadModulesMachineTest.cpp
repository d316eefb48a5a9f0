/*
 * Runs the pad modules inside a whole machine and checks what reaches the program's memory. The
 * fixture builds the machine with a stub GS handler and a pad handler whose cross button the test
 * controls. It registers one pad area and two sockets through the modules' request calls, then
 * runs passes until a vertical blank starts, by which time the button's state must be in RAM. The
 * tests take this path through a reset, a saved and reloaded state, an older archive and a program
 * with its own pad library.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "iop/PadListener.h"
#include "iop/modules/DbcMan.h"
#include "iop/modules/LibSd.h"
#include "iop/modules/PadMan.h"
#include "ps2/PS2VM.h"
#include "ps2/PadHandler.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/ps2/MachineTestSupport.h"
#include "tests/ps2/StateArchiveSupport.h"
#include "ps2/os/PS2OS.h"
#include "g_padLibrary.h"
#include "g_sampleState.h"

using namespace MachineTestSupport;
using PS2::CControllerInfo;

namespace
{
	const uint32_t PAD_AREA = 0x00180000;
	const uint32_t SOCKET_BUFFER = 0x00190000;
	const uint32_t SOCKET_BUFFER_PORT1 = 0x00190100;
	const uint32_t KERNEL_IDLE_LOOP = 0x1FC03100;

	// Holds cross down from its first update on, as a player would.
	class CCrossPadHandler : public CPadHandler
	{
	public:
		void Update(uint8_t* ram) override
		{
			for(CPadListener* listener : m_listeners)
			{
				// Sent on every update, changed or not, so a test only has to flip the flag and
				// wait for the next vertical blank.
				listener->SetButtonState(0, CControllerInfo::CROSS, pressed, ram);
			}
		}
		bool pressed = true;
	};

	class PadModulesMachineTest : public ::testing::Test
	{
	protected:
		PadModulesMachineTest()
		    : m_currentDirectory(m_folder.Path())
		{
		}

		void SetUp() override
		{
			m_machine = MakeMachine();
			m_machine->CreateGSHandler(
			    [this]()
			    {
				    // The raw pointer is kept for the tests alone. The fixture never deletes it,
				    // and the handler ends with the destroy calls in TearDown.
				    m_gs = new TestSupport::CGSHandlerStub();
				    return m_gs;
			    });
			m_machine->CreatePadHandler(
			    [this]()
			    {
				    m_pad = new CCrossPadHandler();
				    return m_pad;
			    });
			// Both factories must have run by the time the create calls return, because the tests
			// use these pointers without another check.
			ASSERT_NE(nullptr, m_gs);
			ASSERT_NE(nullptr, m_pad);
		}

		void TearDown() override
		{
			m_machine->DestroyPadHandler();
			m_machine->DestroyGSHandler();
		}

		// The EE program's registrations, as its pad libraries make them.
		void RegisterPadAreas()
		{
			uint32_t answer[32] = {};
			// Word 4 carries the address that GetPadDataAddress must report afterwards.
			uint32_t open[32] = {1, 0, 0, 0, PAD_AREA};
			Padman().ProcessRequest(0, open, sizeof(open), answer, sizeof(answer), m_machine->GetRam());
			for(uint32_t buffer : {SOCKET_BUFFER, SOCKET_BUFFER_PORT1})
			{
				// Word 2 is the port and word 10 the buffer address, so the first buffer belongs
				// to port 0 and the second to port 1.
				uint32_t create[32] = {0, 0, (buffer == SOCKET_BUFFER) ? 0U : 1U, 0, 0, 0, 0, 0, 0, 0, buffer, 0};
				Dbcman().ProcessRequest(Iop::CDbcMan::RPC_CREATE_SOCKET, create, sizeof(create), answer, sizeof(answer),
				                        m_machine->GetRam());
			}
			uint8_t* ram = m_machine->GetRam();
			// A clear bit means a pressed button. The two button bytes of each area therefore
			// start as 0xFF, all released. If they were left at zero, every button would look held
			// and a press could not be seen.
			for(uint32_t address : {PAD_AREA + 64 + 8 + 2, SOCKET_BUFFER + 28, SOCKET_BUFFER_PORT1 + 28})
			{
				ram[address] = 0xFF;
				ram[address + 1] = 0xFF;
			}
		}

		// Passes of the kernel's idle loop until the next vertical blank
		// has started.
		void RunToVBlankStart()
		{
			m_machine->GetEeContext().state.pc = KERNEL_IDLE_LOOP;
			m_machine->Resume();
			// Only the change from outside to inside the blank counts. A second call starts in the
			// blank where the first one stopped, so it must leave that blank and enter the next
			// one. Stopping on IsInVBlank alone would end the loop before a new pad update.
			bool wasInVBlank = m_machine->IsInVBlank();
			for(int pass = 0; pass < 4; pass++)
			{
				testing::internal::CaptureStdout();
				m_machine->RunPass();
				testing::internal::GetCapturedStdout();
				if(!wasInVBlank && m_machine->IsInVBlank())
				{
					break;
				}
				wasInVBlank = m_machine->IsInVBlank();
			}
			m_machine->Pause();
			// Catches the case where the four passes ran out outside a blank. A fatal assertion in
			// a helper only returns from the helper, so the calling test still goes on to its own
			// checks.
			ASSERT_TRUE(m_machine->IsInVBlank());
		}

		Iop::CPadMan& Padman()
		{
			return *m_machine->GetIopOs().GetPadman();
		}

		Iop::CDbcMan& Dbcman()
		{
			return *m_machine->GetIopOs().GetDbcman();
		}

		// Takes the member function as an argument so that saving and loading share the same
		// capture of console output. A result of 0 is success.
		uint32_t Run(uint32_t (CPS2VM::*action)(const char*), const std::filesystem::path& path)
		{
			testing::internal::CaptureStdout();
			uint32_t result = ((*m_machine).*action)(Framework::PathToUtf8(path).c_str());
			testing::internal::GetCapturedStdout();
			return result;
		}

		// The order matters: m_currentDirectory is built from the folder's path, so the folder
		// comes first. Destruction runs backwards, so the machine goes before the directory it
		// worked in.
		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		TestSupport::CGSHandlerStub* m_gs = nullptr;
		CCrossPadHandler* m_pad = nullptr;
	};
}

TEST_F(PadModulesMachineTest, TheVerticalBlanksPadUpdateReachesBothLibrariesAreas)
{
	RegisterPadAreas();
	RunToVBlankStart();
	const uint8_t* ram = m_machine->GetRam();
	// Cross is bit 6 of the second button byte, so 0xFF becomes 0xBF while it is held. In the pad
	// area that byte is at 64 + 8 + 3, in a socket's buffer at 28 + 1.
	EXPECT_EQ(0xBF, ram[PAD_AREA + 64 + 8 + 3]);
	EXPECT_EQ(0x70, ram[PAD_AREA + 64 + 8 + 1]);
	EXPECT_EQ(0xFF, ram[SOCKET_BUFFER + 28]);
	EXPECT_EQ(0xBF, ram[SOCKET_BUFFER + 29]);
	// The socket of port 1 sees nothing of pad 0.
	EXPECT_EQ(0xFF, ram[SOCKET_BUFFER_PORT1 + 29]);

	m_pad->pressed = false;
	RunToVBlankStart();
	EXPECT_EQ(0xFF, ram[PAD_AREA + 64 + 8 + 3]);
	EXPECT_EQ(0xFF, ram[SOCKET_BUFFER + 29]);
}

TEST_F(PadModulesMachineTest, LibsdGoesOnAfterAMachineReset)
{
	auto allocate = [this]()
	{
		// The module is looked up for each call, so no pointer is kept across the reset. A missing
		// or different module gives null, and the answer stays 0, which matches none of the
		// expected values.
		auto libsd = dynamic_cast<Iop::CLibSd*>(m_machine->GetIopOs().FindModule("libsd"));
		EXPECT_NE(nullptr, libsd);
		uint32_t answer[4] = {};
		if(libsd != nullptr)
		{
			libsd->ProcessRequest(Iop::CLibSd::RPC_ALLOCATE, nullptr, 0, answer, sizeof(answer), m_machine->GetRam());
		}
		return answer[0];
	};
	EXPECT_EQ(0x400U, allocate());
	EXPECT_EQ(0x800U, allocate());
	EXPECT_EQ(0xC00U, allocate());
	m_machine->Reset();
	// Each allocation moves on by 0x400. The reset does not start the count again, so the fourth
	// answer is 0x1000 and not 0x400.
	EXPECT_EQ(0x1000U, allocate());
}

TEST_F(PadModulesMachineTest, SocketsAndThePadAreaComeBackWithAState)
{
	RegisterPadAreas();
	// The later library's offset, which its own member keeps.
	Dbcman().SetButtonOffset(44);
	// With the offset at 44 the button bytes are 44 and 45, no longer 28 and 29, so these need the
	// released value too.
	m_machine->GetRam()[SOCKET_BUFFER + 44] = 0xFF;
	m_machine->GetRam()[SOCKET_BUFFER + 45] = 0xFF;
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Run(&CPS2VM::SaveState, path));

	// Last in the archive: a member per socket, dbcman's status, padman's.
	std::vector<std::string> names;
	for(const StateArchiveSupport::LOCAL_MEMBER& member :
	    StateArchiveSupport::ReadLocalHeaders(TestSupport::ReadFile(path)))
	{
		names.push_back(member.name);
	}
	// Without four names, the iterator names.end() - 4 below would point before the start of the
	// vector.
	ASSERT_GE(names.size(), 4U);
	EXPECT_EQ((std::vector<std::string>{"iop_dbcman/socket_0.xml", "iop_dbcman/socket_1.xml", "iop_dbcman/status.xml",
	                                    "iop_padman/paddata.xml"}),
	          std::vector<std::string>(names.end() - 4, names.end()));

	m_machine->Reset();
	// The reset must have emptied both modules, or the checks after the load would pass on values
	// that had merely survived.
	ASSERT_EQ(0U, Padman().GetPadDataAddress());
	ASSERT_TRUE(Dbcman().GetSockets().empty());
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, path));
	EXPECT_EQ(PAD_AREA, Padman().GetPadDataAddress());
	ASSERT_EQ(2U, Dbcman().GetSockets().size());
	EXPECT_EQ(1U, Dbcman().GetSockets().at(1).port);
	// Ids 0 and 1 are taken, so the counter has to come back as 2 for the next socket to get an id
	// of its own.
	EXPECT_EQ(2U, Dbcman().GetNextSocketId());
	EXPECT_EQ(44U, Dbcman().GetButtonOffset());

	// A damaged socket member is refused before anything changes.
	std::string bytes = TestSupport::ReadFile(path);
	for(const StateArchiveSupport::LOCAL_MEMBER& member : StateArchiveSupport::ReadLocalHeaders(bytes))
	{
		if(member.name == "iop_dbcman/socket_1.xml")
		{
			// Changes one byte in the middle of the member's compressed data and leaves its local
			// header as it was.
			bytes[member.dataOffset + member.compressedSize / 2] ^= 0x5A;
		}
	}
	auto damaged = m_folder.Path() / "damaged.zip";
	TestSupport::WriteFile(damaged, bytes);
	// A third socket marks the live state. The archive holds two, so a count of 3 after the
	// refused load shows that nothing was replaced, and a count of 2 after the good load shows
	// that sockets are replaced and not added to.
	Dbcman().CreateSocket(0, 0, 0x001A0000, 0, m_machine->GetRam());
	EXPECT_EQ(1U, Run(&CPS2VM::LoadState, damaged));
	EXPECT_EQ(3U, Dbcman().GetSockets().size());
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, path));
	EXPECT_EQ(2U, Dbcman().GetSockets().size());

	// The restored areas are the ones the pad writes into.
	RunToVBlankStart();
	EXPECT_EQ(0xBF, m_machine->GetRam()[PAD_AREA + 64 + 8 + 3]);
	// The byte is 44 + 1, so the restored button offset is in use as well as the restored socket.
	EXPECT_EQ(0xBF, m_machine->GetRam()[SOCKET_BUFFER + 45]);
}

TEST_F(PadModulesMachineTest, AnArchiveFromBeforeThePadModulesLeavesNoArea)
{
	auto fixture = m_folder.Path() / "SampleState.zip";
	WriteBytes(fixture, g_sampleState, g_sampleState_SIZE);
	// Registered before the load, so the zeros below show that loading clears the areas and does
	// not keep the old ones.
	RegisterPadAreas();
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, fixture));
	EXPECT_EQ(0U, Padman().GetPadDataAddress());
	EXPECT_TRUE(Dbcman().GetSockets().empty());
	EXPECT_EQ(0U, Dbcman().GetNextSocketId());
	// The loaded program's memory is its own: the pad writes nothing there.
	std::vector<uint8_t> before(m_machine->GetRam(), m_machine->GetRam() + 0x200000);
	// The listeners are called directly and no pass is run, so a difference in memory could only
	// come from them. The compared 0x200000 bytes include the pad area at 0x180000 and both socket
	// buffers at 0x190000.
	for(CPadListener* listener : m_machine->GetPadHandler()->GetListeners())
	{
		listener->SetButtonState(0, CControllerInfo::CROSS, true, m_machine->GetRam());
	}
	EXPECT_TRUE(std::equal(before.begin(), before.end(), m_machine->GetRam()));
}

TEST_F(PadModulesMachineTest, AProgramsPadLibraryFindsCrossInItsLiveRecord)
{
	auto path = m_folder.Path() / "pad.elf";
	WriteBytes(path, g_padLibrary, g_padLibrary_SIZE);
	testing::internal::CaptureStdout();
	m_machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
	testing::internal::GetCapturedStdout();
	m_pad->pressed = false;
	m_machine->Resume();
	const uint8_t* ram = m_machine->GetRam();
	auto result = [ram](uint32_t index) { return ReadWord(ram, 0x00180000 + 4 * index); };
	testing::internal::CaptureStdout();
	// The program sets its first result word when it is done. The limit of 4000 passes keeps a
	// program that never gets there from hanging the test, and its captured output is then printed
	// with the failure.
	for(unsigned int pass = 0; pass < 4000 && result(0) == 0; pass++)
	{
		m_machine->RunPass();
	}
	std::string output = testing::internal::GetCapturedStdout();
	ASSERT_EQ(1U, result(0)) << output;
	EXPECT_EQ(1U, result(1));
	EXPECT_EQ(1U, result(2));
	uint32_t area = result(3);
	ASSERT_EQ(0U, area % 64);
	ASSERT_LT(area, 0x01000000U);
	EXPECT_EQ(area, Padman().GetPadDataAddress());
	// The live record is the second of 128 bytes.
	uint32_t live = area + 128;
	EXPECT_EQ(1U, ReadWord(ram, live + 88));
	EXPECT_EQ(6, ram[live + 112]);
	EXPECT_EQ(32U, ReadWord(ram, live + 96));
	EXPECT_EQ(0x70, ram[live + 101]);
	EXPECT_EQ(7, ram[live + 80]);
	EXPECT_EQ(4, ram[live + 104]);

	// The pad handler's changes at the vertical blanks: released, pressed,
	// released.
	auto runToVBlank = [this]()
	{
		testing::internal::CaptureStdout();
		// Waits for the same change into a blank as RunToVBlankStart, but leaves the program
		// counter alone, so the loaded program keeps running.
		bool wasInVBlank = m_machine->IsInVBlank();
		for(unsigned int pass = 0; pass < 100; pass++)
		{
			m_machine->RunPass();
			if(!wasInVBlank && m_machine->IsInVBlank())
			{
				break;
			}
			wasInVBlank = m_machine->IsInVBlank();
		}
		testing::internal::GetCapturedStdout();
	};
	for(bool pressed : {false, true, false})
	{
		m_pad->pressed = pressed;
		runToVBlank();
		// Only bit 6 is compared: 0x40 while cross is released, 0x00 while it is held.
		EXPECT_EQ(pressed ? 0x00 : 0x40, ram[live + 3] & 0x40) << pressed;
		EXPECT_EQ(0x70, ram[live + 1]);
	}
	EXPECT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus());
}
