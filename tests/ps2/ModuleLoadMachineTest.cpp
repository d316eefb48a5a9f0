#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/Loadcore.h"
#include "mips/MIPSModule.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/iop/ModuleAResults.h"
#include "tests/iop/ModuleImageWriter.h"
#include "tests/ps2/MachineProgramTest.h"
#include "g_moduleA.h"
#include "g_moduleB.h"
#include "g_moduleLoader.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t IMAGE = 0x00200000;
	const uint32_t IMAGE_SIZE = 0x001FFFF0;

	enum RESULT : uint32_t
	{
		DONE,
		INITIALIZE,
		ROM_MODULE,
		MISSING,
		FILE_A,
		FILE_B,
		HEAP_BLOCK,
		FROM_MEMORY,
		HEAP_FREE,
		BINDS,
	};

	// An EE program loads the test modules through loadcore: a.irx and
	// b.irx from the host folder's "mods", then b.irx's image from its own
	// memory by way of the IOP heap.
	class ModuleLoadMachineTest : public CMachineProgramTest
	{
	protected:
		ModuleLoadMachineTest()
		    : m_imageA(CModuleImageWriter::FromLinkedElf(g_moduleA, g_moduleA_SIZE))
		    , m_imageB(CModuleImageWriter::FromLinkedElf(g_moduleB, g_moduleB_SIZE))
		{
			auto mods = m_folder.Path() / "host" / "mods";
			std::filesystem::create_directories(mods);
			WriteBytes(mods / "a.irx", m_imageA.data(), m_imageA.size());
			WriteBytes(mods / "b.irx", m_imageB.data(), m_imageB.size());
			CAppConfig& config = CAppConfig::GetInstance();
			m_savedHost = config.FindStringPreference(PREF_PS2_HOST_DIRECTORY)->GetValue();
			config.FindStringPreference(PREF_PS2_HOST_DIRECTORY)
			    ->SetValue(Framework::PathToUtf8(m_folder.Path() / "host").c_str());
		}

		~ModuleLoadMachineTest() override
		{
			m_machine->DestroyGSHandler();
			CAppConfig::GetInstance().FindStringPreference(PREF_PS2_HOST_DIRECTORY)->SetValue(m_savedHost.c_str());
		}

		// Boots the program with b.irx's image in its memory and runs it to
		// its end, then until the last module has returned.
		void Run()
		{
			testing::internal::CaptureStdout();
			m_machine->Reset();
			BootProgram("loader.elf", g_moduleLoader, g_moduleLoader_SIZE);
			memcpy(m_machine->GetRam() + IMAGE, m_imageB.data(), m_imageB.size());
			WriteWord(m_machine->GetRam(), IMAGE_SIZE, static_cast<uint32_t>(m_imageB.size()));
			RunUntilDone();
			std::vector<MIPSMODULE> modules = Modules();
			for(unsigned int pass = 0; pass < 100 && modules.size() == 3 && ResultOfB(modules.back(), 1) == 0; pass++)
			{
				m_machine->RunPass();
			}
			m_output = testing::internal::GetCapturedStdout();
			ASSERT_EQ(1U, Result(DONE)) << m_output;
			ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus()) << m_output;
		}

		std::vector<MIPSMODULE> Modules()
		{
			MipsModuleList modules = m_machine->GetIopOs().GetModuleList();
			return std::vector<MIPSMODULE>(modules.begin(), modules.end());
		}

		uint32_t IopWord(uint32_t address)
		{
			return ReadWord(m_machine->GetIop().m_ram, address);
		}

		std::string IopString(uint32_t address)
		{
			return reinterpret_cast<const char*>(m_machine->GetIop().m_ram + address);
		}

		uint32_t ResultOfB(const MIPSMODULE& module, uint32_t index)
		{
			return IopWord(module.begin + CModuleImageWriter::FindSymbol(m_imageB, "results") + 4 * index);
		}

		std::vector<std::string> ArgumentsOfB(const MIPSMODULE& module)
		{
			uint32_t arguments = module.begin + CModuleImageWriter::FindSymbol(m_imageB, "arguments");
			return {IopString(arguments), IopString(arguments + 16), IopString(arguments + 32)};
		}

		std::vector<uint8_t> m_imageA;
		std::vector<uint8_t> m_imageB;
		std::string m_savedHost;
	};
}

// a.irx gets argc 3 from the request's argument block and relocates its
// words at a base that isn't 64 KiB aligned; b.irx, started the same way,
// calls the export a.irx registered. A missing file answers -1 with
// modload's line and the program goes on; a "rom0:" module answers 0 and
// loads nothing.
TEST_F(ModuleLoadMachineTest, FilesLoadAndStartWithTheirArguments)
{
	Run();
	EXPECT_EQ(0U, Result(BINDS));
	EXPECT_EQ(0x2E2E2E2EU, Result(INITIALIZE));
	EXPECT_EQ(0U, Result(ROM_MODULE));
	EXPECT_EQ(0xFFFFFFFFU, Result(MISSING));
	EXPECT_EQ(0U, Result(FILE_A));
	EXPECT_EQ(0U, Result(FILE_B));
	EXPECT_NE(std::string::npos,
	          m_output.find("Iop::CModload::LoadStartModule: Error occured while trying to load module "
	                        "'host:mods/missing.irx' : Couldn't open executable for reading.\r\n"))
	    << m_output;
	size_t printedA = m_output.find("a.irx: 3 arguments, first -v\n");
	size_t printedB = m_output.find("b.irx: 5\n");
	ASSERT_NE(std::string::npos, printedA) << m_output;
	ASSERT_NE(std::string::npos, printedB) << m_output;
	EXPECT_LT(printedA, printedB);

	std::vector<MIPSMODULE> modules = Modules();
	ASSERT_EQ(3U, modules.size());
	EXPECT_EQ("a.irx", modules[0].name);
	EXPECT_EQ("b.irx", modules[1].name);
	uint32_t baseA = modules[0].begin;
	ASSERT_NE(0U, baseA & 0xFFFF);
	uint32_t resultsA = baseA + CModuleImageWriter::FindSymbol(m_imageA, "results");
	for(const auto& expected : ExpectedResultsOfModuleA(m_imageA, baseA))
	{
		EXPECT_EQ(expected.second, IopWord(resultsA + 4 * expected.first)) << expected.first;
	}
	EXPECT_EQ(3U, IopWord(resultsA + 4 * 7));
	// strlen(argv[2]) = strlen("x").
	EXPECT_EQ(1U, IopWord(resultsA + 4 * 8));

	// argc 3: the path, -v and x, each string 4-aligned.
	EXPECT_EQ((std::vector<uint32_t>{5, 0x600D, 3, 0}),
	          (std::vector<uint32_t>{ResultOfB(modules[1], 0), ResultOfB(modules[1], 1), ResultOfB(modules[1], 2),
	                                 ResultOfB(modules[1], 3)}));
	EXPECT_EQ((std::vector<std::string>{"host:mods/b.irx", "-v", "x"}), ArgumentsOfB(modules[1]));
}

// sysmem's block takes the image by SIF1 DMA; method 6 loads it from there
// into a block of its own, listed without a name, and starts it without
// arguments; its import call returns to it. Freeing the copy's block
// answers 0.
TEST_F(ModuleLoadMachineTest, AnImageInEeMemoryLoadsThroughTheIopHeap)
{
	Run();
	uint32_t block = Result(HEAP_BLOCK);
	ASSERT_NE(0U, block);
	EXPECT_EQ(0U, block & 31);
	ASSERT_LE(block + m_imageB.size(), CIopBios::RAM_SIZE);
	EXPECT_EQ(0U, Result(FROM_MEMORY));
	EXPECT_EQ(0U, Result(HEAP_FREE));
	// The freed block still holds what the DMA brought.
	EXPECT_EQ(0, memcmp(m_imageB.data(), m_machine->GetIop().m_ram + block, m_imageB.size()));

	std::vector<MIPSMODULE> modules = Modules();
	ASSERT_EQ(3U, modules.size());
	const MIPSMODULE& fromMemory = modules[2];
	EXPECT_EQ("", fromMemory.name);
	EXPECT_FALSE(block >= fromMemory.begin && block < fromMemory.end);
	EXPECT_EQ((std::vector<uint32_t>{5, 0x600D, 1, 0}),
	          (std::vector<uint32_t>{ResultOfB(fromMemory, 0), ResultOfB(fromMemory, 1), ResultOfB(fromMemory, 2),
	                                 ResultOfB(fromMemory, 3)}));
	EXPECT_EQ((std::vector<std::string>{"", "", ""}), ArgumentsOfB(fromMemory));
	size_t first = m_output.find("b.irx: 5\n");
	ASSERT_NE(std::string::npos, first) << m_output;
	EXPECT_NE(std::string::npos, m_output.find("b.irx: 5\n", first + 1)) << m_output;

	// The export's ra: right after a jal in the module loaded last.
	uint32_t returnAddress = IopWord(modules[0].begin + CModuleImageWriter::FindSymbol(m_imageA, "last_return"));
	ASSERT_GE(returnAddress, fromMemory.begin + 8);
	ASSERT_LT(returnAddress, fromMemory.end);
	EXPECT_EQ(3U, IopWord(returnAddress - 8) >> 26) << "no jal before the return address";
}

// a.irx's export comes back with a state loaded into a reset machine: b.irx
// loaded there afterwards still reaches it.
TEST_F(ModuleLoadMachineTest, ExportsComeBackWithAState)
{
	// States take the GS's too.
	m_machine->CreateGSHandler([]() { return new TestSupport::CGSHandlerStub(); });
	Run();
	auto path = m_folder.Path() / "state.zip";
	testing::internal::CaptureStdout();
	uint32_t saved = m_machine->SaveState(Framework::PathToUtf8(path).c_str());
	m_machine->Reset();
	bool resetClearedIt = m_machine->GetIopOs().FindModule("calc") == nullptr;
	uint32_t loaded = m_machine->LoadState(Framework::PathToUtf8(path).c_str());
	std::string output = testing::internal::GetCapturedStdout();
	ASSERT_EQ(0U, saved) << output;
	ASSERT_TRUE(resetClearedIt);
	ASSERT_EQ(0U, loaded) << output;
	ASSERT_NE(nullptr, m_machine->GetIopOs().FindModule("calc"));

	// The request as the EE's library lays it out: no arguments, the path
	// from byte 8.
	auto& loadcore = *static_cast<Iop::CLoadcore*>(m_machine->GetIopOs().FindModule("loadcore"));
	uint32_t request[128] = {};
	strcpy(reinterpret_cast<char*>(request) + Iop::CLoadcore::PATH_OFFSET, "host:mods/b.irx");
	uint32_t answer = 0xCCCCCCCC;
	testing::internal::CaptureStdout();
	loadcore.InvokeRpc(Iop::CLoadcore::METHOD_LOADSTARTMODULE, request, sizeof(request), &answer, sizeof(answer),
	                   m_machine->GetRam());
	MIPSMODULE module = Modules().back();
	m_machine->Resume();
	for(unsigned int pass = 0; pass < 100 && ResultOfB(module, 1) == 0; pass++)
	{
		m_machine->RunPass();
	}
	output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(0U, answer);
	EXPECT_EQ("b.irx", module.name);
	EXPECT_EQ(
	    (std::vector<uint32_t>{5, 0x600D, 1, 0}),
	    (std::vector<uint32_t>{ResultOfB(module, 0), ResultOfB(module, 1), ResultOfB(module, 2), ResultOfB(module, 3)}))
	    << output;
	EXPECT_NE(std::string::npos, output.find("b.irx: 5\n")) << output;
}
