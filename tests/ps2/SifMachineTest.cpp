#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "iop/SifModuleAdapter.h"
#include "iop/bios/IopBios.h"
#include "ps2/PS2VM.h"
#include "ps2/ee/SIF.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_iopSifServer.h"
#include "g_sifGuestCall.h"
#include "g_sifHostCall.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t RESULTS = 0x00180000;
	const uint32_t HOST_SERVER_ID = 0x80000123;

	// EE programs of the guest SIF client, booted in a whole machine.
	class SifMachineTest : public ::testing::Test
	{
	protected:
		SifMachineTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_machine(MakeMachine())
		    , m_hostServer(
		          [this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize, uint8_t*)
		          {
			          m_hostCalls++;
			          m_lastMethod = method;
			          m_lastSizes = {argsSize, retSize};
			          ret[0] = args[0] + args[1] + args[2] + args[3];
			          ret[1] = args[0] ^ args[1] ^ args[2] ^ args[3];
		          })
		{
		}

		void Boot(const uint8_t* image, size_t size)
		{
			auto path = m_folder.Path() / "program.elf";
			WriteBytes(path, image, size);
			testing::internal::CaptureStdout();
			m_machine->GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
			m_output = testing::internal::GetCapturedStdout();
			m_machine->Resume();
		}

		void StartIopServer()
		{
			Iop::CSubSystem& iop = m_machine->GetIop();
			memcpy(iop.m_ram + g_iopSifServer_ADDRESS, g_iopSifServer, sizeof(g_iopSifServer));
			CIopBios& bios = m_machine->GetIopOs();
			bios.StartThread(bios.CreateThread(g_iopSifServer_iopServerMain, 10, 0x800));
			bios.Reschedule();
		}

		void RunUntilDone(unsigned int passes = 2000)
		{
			testing::internal::CaptureStdout();
			for(unsigned int pass = 0; pass < passes && Result(0) == 0; pass++)
			{
				m_machine->RunPass();
			}
			m_output += testing::internal::GetCapturedStdout();
			ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus()) << m_output;
			ASSERT_EQ(1U, Result(0)) << m_output;
		}

		void RunPassesQuietly(unsigned int passes)
		{
			testing::internal::CaptureStdout();
			for(unsigned int pass = 0; pass < passes; pass++)
			{
				m_machine->RunPass();
			}
			m_output += testing::internal::GetCapturedStdout();
		}

		uint32_t Result(uint32_t index) const
		{
			return ReadWord(m_machine->GetRam(), RESULTS + 4 * index);
		}

		uint32_t IopWord(uint32_t address) const
		{
			uint32_t value = 0;
			memcpy(&value, m_machine->GetIop().m_ram + address, 4);
			return value;
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		CSifModuleAdapter m_hostServer;
		unsigned int m_hostCalls = 0;
		uint32_t m_lastMethod = 0;
		std::vector<uint32_t> m_lastSizes;
		std::string m_output;
	};
}

// Bind and call of a host server: the bind answers with the server id and
// the two marks, the call runs the server on EE memory and its answer lands
// in the receive buffer before the request end.
TEST_F(SifMachineTest, GuestClientCallsAHostServer)
{
	Boot(g_sifHostCall, g_sifHostCall_SIZE);
	m_machine->GetSif().RegisterModule(HOST_SERVER_ID, &m_hostServer);
	RunUntilDone();
	EXPECT_EQ((std::vector<uint32_t>{HOST_SERVER_ID, 0xDEADBEEF, 0xDEADCAFE}),
	          (std::vector<uint32_t>{Result(1), Result(2), Result(3)}));
	// 1 + 2 + 3 + 0x100 and 1 ^ 2 ^ 3 ^ 0x100; SifCallRpc answered 0.
	EXPECT_EQ((std::vector<uint32_t>{0x106, 0x100, 0, 2}),
	          (std::vector<uint32_t>{Result(4), Result(5), Result(6), Result(7)}));
	EXPECT_EQ(7U, m_lastMethod);
	EXPECT_EQ((std::vector<uint32_t>{16, 8}), m_lastSizes);
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("SIF:")) << m_output;
	// It goes on calling.
	unsigned int calls = m_hostCalls;
	testing::internal::CaptureStdout();
	for(unsigned int pass = 0; pass < 50; pass++)
	{
		m_machine->RunPass();
	}
	testing::internal::GetCapturedStdout();
	EXPECT_LT(calls, m_hostCalls);
	// Every call but the first counts once its answer is in; one may be in
	// flight.
	EXPECT_LE(Result(8) + 1, m_hostCalls);
	EXPECT_GE(Result(8) + 2, m_hostCalls);
}

// The IOP program's server registers through sifcmd while the EE's bind
// waits; the call wakes its thread, whose return into sifcmd's stub sends
// the reply.
TEST_F(SifMachineTest, GuestClientCallsAnIopGuestServer)
{
	Boot(g_sifGuestCall, g_sifGuestCall_SIZE);
	StartIopServer();
	RunUntilDone();
	EXPECT_EQ(1U, IopWord(g_iopSifServer_done));
	EXPECT_LE(1U, IopWord(g_iopSifServer_calls));
	EXPECT_EQ(0x1234U, Result(1));
	EXPECT_EQ((std::vector<uint32_t>{42, 5, 8, 0}),
	          (std::vector<uint32_t>{Result(2), Result(3), Result(4), Result(5)}));
	EXPECT_EQ(std::string::npos, m_output.find("Unknown")) << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("sifcmd:")) << m_output;
}

// Saved while the IOP's server works on the second call (the reply pending
// in the SIF, the server listed by sifcmd), loaded into a reset machine: the
// server's answer still reaches the EE.
TEST_F(SifMachineTest, PendingGuestCallSurvivesAState)
{
	// States need a GS handler.
	m_machine->CreateGSHandler([]() { return new TestSupport::CGSHandlerStub(); });
	Boot(g_sifGuestCall, g_sifGuestCall_SIZE);
	StartIopServer();
	RunUntilDone();
	testing::internal::CaptureStdout();
	for(unsigned int pass = 0; pass < 200 && IopWord(g_iopSifServer_calls) < 2; pass++)
	{
		m_machine->RunPass();
	}
	m_output += testing::internal::GetCapturedStdout();
	// It stays waiting.
	RunPassesQuietly(20);
	ASSERT_EQ(2U, IopWord(g_iopSifServer_calls));
	ASSERT_EQ(0U, Result(10));

	auto path = m_folder.Path() / "pending.zip";
	testing::internal::CaptureStdout();
	uint32_t saved = m_machine->SaveState(Framework::PathToUtf8(path).c_str());
	m_machine->Reset();
	uint32_t loaded = m_machine->LoadState(Framework::PathToUtf8(path).c_str());
	m_output = testing::internal::GetCapturedStdout();
	ASSERT_EQ(0U, saved) << m_output;
	ASSERT_EQ(0U, loaded) << m_output;
	EXPECT_EQ(0U, Result(10));

	uint32_t go = 1;
	memcpy(m_machine->GetIop().m_ram + g_iopSifServer_go, &go, 4);
	m_machine->Resume();
	testing::internal::CaptureStdout();
	for(unsigned int pass = 0; pass < 200 && Result(10) == 0; pass++)
	{
		m_machine->RunPass();
	}
	m_output += testing::internal::GetCapturedStdout();
	EXPECT_EQ((std::vector<uint32_t>{15, 6, 8, 0, 1}),
	          (std::vector<uint32_t>{Result(6), Result(7), Result(8), Result(9), Result(10)}))
	    << m_output;
	EXPECT_EQ(std::string::npos, m_output.find("sifcmd:")) << m_output;
}
