// fixtures/SampleState.zip was written by the machine as it was before its
// state code was reorganised, from the sample program after three frames.
// It must keep loading: users have archives from that build.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "framework/PtrStream.h"
#include "framework/StdStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "iop/bios/IopBios.h"
#include "iop/modules/FileIo.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/ps2/MachineTestSupport.h"
#include "tests/ps2/StateArchiveSupport.h"
#include "g_sampleState.h"

using namespace MachineTestSupport;

namespace
{
	enum
	{
		// A fixed number and not a sizeof: the ee, vu0 and vu1 members must be exactly this long,
		// whatever the size of the live structure.
		MIPSCPUSTATE_SIZE = 1664,
		GS_RAM_SIZE = 0x400000,
	};

	// Unpacks one member of the archive into memory without going through the machine, so the
	// tests have expected values that do not depend on the loading code.
	std::vector<uint8_t> ReadMember(const std::filesystem::path& path, const char* name)
	{
		Framework::CStdStream input(Framework::Platform::OpenFile(path, "rb"));
		Framework::CZipArchiveReader archive(input);
		auto stream = archive.OpenMember(name);
		std::vector<uint8_t> data;
		uint8_t buffer[0x10000];
		uint64_t count = 0;
		// Each read returns at most one buffer, and a count of 0 marks the end. The 0x400000 bytes
		// of gs/ram need at least 64 rounds.
		while((count = stream->Read(buffer, sizeof(buffer))) != 0)
		{
			data.insert(data.end(), buffer, buffer + count);
		}
		return data;
	}

	// A register's value as the member's XML text gives it, read without the
	// machine's own register-file code.
	uint64_t ReadXmlRegister(const std::filesystem::path& path, const char* member, const char* name)
	{
		std::vector<uint8_t> text = ReadMember(path, member);
		Framework::CPtrStream input(text.data(), text.size());
		std::unique_ptr<Framework::Xml::CNode> document(Framework::Xml::CParser::Parse(input));
		if(!document)
		{
			// The function returns a value, so a fatal ASSERT cannot be used here. The recorded
			// failure fails the test even if the register compared with this 0 happens to be 0
			// too.
			ADD_FAILURE() << member << " does not parse";
			return 0;
		}
		for(Framework::Xml::CNode* node : document->FindNodesByPath("RegisterFile/Register"))
		{
			const char* nodeName = node->GetAttribute("Name");
			const char* value = node->GetAttribute("Value");
			// A node without a name or a value is passed over, and the first one with the wanted
			// name wins.
			if(nodeName != nullptr && value != nullptr && strcmp(nodeName, name) == 0)
			{
				// The text is read as hexadecimal, so a value of 10 means 16.
				return std::stoull(value, nullptr, 16);
			}
		}
		ADD_FAILURE() << name << " is not in " << member;
		return 0;
	}

	// The member names in archive order (the reader lists them sorted by
	// name).
	std::vector<std::string> MemberNames(const std::filesystem::path& path)
	{
		std::vector<std::string> names;
		for(const StateArchiveSupport::LOCAL_MEMBER& member :
		    StateArchiveSupport::ReadLocalHeaders(TestSupport::ReadFile(path)))
		{
			names.push_back(member.name);
		}
		return names;
	}

	::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const uint8_t* actual, size_t size)
	{
		// The size is checked first because the loop indexes the member's bytes up to size. The
		// other side is a bare pointer, so the caller must make sure that size bytes can be read
		// there.
		if(expected.size() != size)
		{
			return ::testing::AssertionFailure() << "member has " << expected.size() << " bytes, not " << size;
		}
		for(size_t i = 0; i < size; i++)
		{
			if(expected[i] != actual[i])
			{
				// Stops at the first difference and reports only its offset. Comparing whole
				// vectors with EXPECT_EQ would try to print the contents of the memories.
				return ::testing::AssertionFailure() << "first difference at 0x" << std::hex << i;
			}
		}
		return ::testing::AssertionSuccess();
	}

	class SaveStateCompatibilityTest : public ::testing::Test
	{
	protected:
		SaveStateCompatibilityTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_fixture(m_folder.Path() / "SampleState.zip")
		{
		}

		void SetUp() override
		{
			// LoadState takes a path, so the archive built into the test program is first written
			// out as a file in the temporary folder.
			WriteBytes(m_fixture, g_sampleState, g_sampleState_SIZE);
			m_machine = MakeMachine();
			m_machine->CreateGSHandler(
			    [this]()
			    {
				    m_gs = new TestSupport::CGSHandlerStub();
				    return m_gs;
			    });
			ASSERT_NE(nullptr, m_gs);
		}

		void TearDown() override
		{
			// Googletest calls TearDown even after a failed SetUp, so there may be no machine yet.
			if(m_machine)
			{
				m_machine->DestroyGSHandler();
			}
		}

		uint32_t Run(uint32_t (CPS2VM::*action)(const char*), const std::filesystem::path& path)
		{
			testing::internal::CaptureStdout();
			uint32_t result = ((*m_machine).*action)(Framework::PathToUtf8(path).c_str());
			testing::internal::GetCapturedStdout();
			return result;
		}

		// The folder is declared first because the two members after it are initialised from its
		// path, and it is destroyed last, after the machine.
		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::filesystem::path m_fixture;
		std::unique_ptr<CPS2VM> m_machine;
		TestSupport::CGSHandlerStub* m_gs = nullptr;
	};
}

TEST_F(SaveStateCompatibilityTest, LoadsTheEarlierArchiveExactly)
{
	auto ee = ReadMember(m_fixture, "ee");
	auto vu0 = ReadMember(m_fixture, "vu0");
	auto vu1 = ReadMember(m_fixture, "vu1");
	auto ram = ReadMember(m_fixture, "ram");
	auto spr = ReadMember(m_fixture, "spr");
	auto gsRam = ReadMember(m_fixture, "gs/ram");
	// A fresh machine differs, so the checks below see the load's work.
	ASSERT_FALSE(SameBytes(ram, m_machine->GetRam(), PS2::EE_RAM_SIZE));

	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, m_fixture));
	// The handler has to finish its pending work before its memory and registers are read directly
	// below.
	m_gs->Sync();

	EXPECT_TRUE(SameBytes(ee, reinterpret_cast<const uint8_t*>(&m_machine->GetEeContext().state), MIPSCPUSTATE_SIZE));
	EXPECT_TRUE(SameBytes(vu0, reinterpret_cast<const uint8_t*>(&m_machine->GetVu0Context().state), MIPSCPUSTATE_SIZE));
	EXPECT_TRUE(SameBytes(vu1, reinterpret_cast<const uint8_t*>(&m_machine->GetVu1Context().state), MIPSCPUSTATE_SIZE));
	EXPECT_TRUE(SameBytes(ram, m_machine->GetRam(), PS2::EE_RAM_SIZE));
	EXPECT_TRUE(SameBytes(spr, m_machine->GetScratchPad(), PS2::EE_SPR_SIZE));
	EXPECT_TRUE(SameBytes(gsRam, m_gs->Ram(), GS_RAM_SIZE));

	// The interrupt registers are read through the port handler, as a program would see them, and
	// compared with the numbers in the archive's XML text.
	EXPECT_EQ(ReadXmlRegister(m_fixture, "intc/regs.xml", "INTC_STAT"), m_machine->IOPortReadHandler(CINTC::INTC_STAT));
	EXPECT_EQ(ReadXmlRegister(m_fixture, "intc/regs.xml", "INTC_MASK"), m_machine->IOPortReadHandler(CINTC::INTC_MASK));
	EXPECT_EQ(ReadXmlRegister(m_fixture, "gs/privregs.xml", "PMODE"), static_cast<uint64_t>(m_gs->PrivRegs().pmode));
	EXPECT_EQ(ReadXmlRegister(m_fixture, "gs/privregs.xml", "DISPLAY1"),
	          static_cast<uint64_t>(m_gs->PrivRegs().display1));
	EXPECT_EQ(ReadXmlRegister(m_fixture, "gs/privregs.xml", "CSR"), static_cast<uint64_t>(m_gs->PrivRegs().csr));
}

TEST_F(SaveStateCompatibilityTest, SavedAgainKeepsTheMembersInTheirOrder)
{
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, m_fixture));
	auto again = m_folder.Path() / "again.zip";
	ASSERT_EQ(0U, Run(&CPS2VM::SaveState, again));

	// The IOP joined the machine after that build: its members follow the
	// machine's own, the others keep their order.
	std::vector<std::string> expected = MemberNames(m_fixture);
	ASSERT_FALSE(expected.empty());
	// If the older archive already had IOP members, the insertion below would list them twice.
	ASSERT_EQ(0U, std::count(expected.begin(), expected.end(), "iop_cpu"));
	auto machineEnd = std::find(expected.begin(), expected.end(), "micromem1");
	ASSERT_NE(expected.end(), machineEnd);
	// The names come from the IOP itself, so this part of the expected list follows the subsystem
	// when its members change.
	std::vector<std::string> iop = m_machine->GetIop().GetStateMemberNames();
	expected.insert(std::next(machineEnd), iop.begin(), iop.end());
	// The VIF joined later still: its members follow the interrupt
	// controller's.
	auto intc = std::find(expected.begin(), expected.end(), "intc/regs.xml");
	// The search is made after the first insertion because inserting into a vector can invalidate
	// earlier iterators. Without a match, intc + 1 would step past the end.
	ASSERT_NE(expected.end(), intc);
	expected.insert(intc + 1, {"vif/regs.xml", "vif/vpu_0.xml", "vif/vpu_1.xml", "vif/vpu1_1.xml"});
	// fileio's member came later still, after everything else.
	ASSERT_EQ(0U, std::count(expected.begin(), expected.end(), "iop_fileio/state.xml"));
	expected.push_back("iop_fileio/state.xml");
	// The whole lists are compared, so a missing, extra or moved member fails the test.
	EXPECT_EQ(expected, MemberNames(again));
}

TEST_F(SaveStateCompatibilityTest, EarlierArchiveLeavesTheIopAsItWas)
{
	Iop::CSubSystem& iop = m_machine->GetIop();
	// Marks the RAM, the scratch pad and the program counter with values of the test's own. The
	// archive has nothing for the IOP, so the load must leave all three alone.
	iop.m_ram[0x1000] = 0x5A;
	iop.m_scratchPad[0x10] = 0xA5;
	iop.m_cpu.state.pc = 0x1234;
	// Gives the executor a block to lose. Without it, the count of 0 at the end would prove
	// nothing.
	iop.m_executor.CreateBlock(0x1000, 0x100C);
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, m_fixture));
	EXPECT_EQ(0x5A, iop.m_ram[0x1000]);
	EXPECT_EQ(0xA5, iop.m_scratchPad[0x10]);
	EXPECT_EQ(0x1234U, iop.m_cpu.state.pc);
	// Compiled code goes with every load.
	EXPECT_EQ(0U, iop.m_executor.GetBlockCount());
}

// fileio's protocol is the program's: saved after a 255 call and loaded into
// a reset machine, the newer protocol stays with its kept words. The older
// archive, without the member, leaves the protocol the running program
// picked.
TEST_F(SaveStateCompatibilityTest, FileIoProtocolComesBackWithTheState)
{
	auto invoke = [this](uint32_t method, uint32_t word0, uint32_t word1)
	{
		// The two given words come first and the other six are zero. For method 255 they are the
		// words found again after the load as resultAddress and secondWord.
		uint32_t args[8] = {word0, word1};
		uint32_t ret[4] = {};
		m_machine->GetIopOs().GetFileIo()->Invoke(method, args, sizeof(args), ret, sizeof(ret), m_machine->GetRam());
	};
	invoke(255, 0x00300000, 0x77);
	auto saved = m_folder.Path() / "fileio.zip";
	ASSERT_EQ(0U, Run(&CPS2VM::SaveState, saved));
	testing::internal::CaptureStdout();
	m_machine->Reset();
	testing::internal::GetCapturedStdout();
	// The reset must have dropped the protocol, so that MODE_3100 below can only come from the
	// archive.
	ASSERT_EQ(Iop::CFileIo::MODE_NONE, m_machine->GetIopOs().GetFileIo()->GetMode());
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, saved));
	Iop::CFileIo* fileIo = m_machine->GetIopOs().GetFileIo();
	EXPECT_EQ(Iop::CFileIo::MODE_3100, fileIo->GetMode());
	EXPECT_EQ(0x00300000U, fileIo->GetKeptWords().resultAddress);
	EXPECT_EQ(0x77U, fileIo->GetKeptWords().secondWord);

	testing::internal::CaptureStdout();
	m_machine->Reset();
	// After the reset no protocol is chosen, and this call with method 0 picks the basic one.
	invoke(0, 0, 0);
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(Iop::CFileIo::MODE_BASIC, m_machine->GetIopOs().GetFileIo()->GetMode());
	ASSERT_EQ(0U, Run(&CPS2VM::LoadState, m_fixture));
	// MODE_NONE here would mean that the load had reset fileio although the archive says nothing
	// about it.
	EXPECT_EQ(Iop::CFileIo::MODE_BASIC, m_machine->GetIopOs().GetFileIo()->GetMode());
}
