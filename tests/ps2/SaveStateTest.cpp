/*
 * Saves the emulated machine to a zip archive, loads it again and checks what changed, for good
 * archives, bad ones, failed saves and machines that are running guest code. Many tests follow one
 * path: fill the machine from a seed, take a snapshot, save, fill from another seed, load and
 * compare the snapshots. Bad archives are derived from a good one, either by patching its bytes in
 * place or by unpacking its members and writing them anew. The fixture holds the machine and a raw
 * pointer to its GS handler, whose flags make a save or load throw partway. Later tests attach a
 * fake IOP kernel or use the real one, so that a load is judged by what the guest does next.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "framework/PathUtils.h"
#include "framework/StdStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/ZipFile.h"
#include "mips/MemoryMap.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/iop/FakeIopBios.h"
#include "tests/ps2/MachineTestSupport.h"
#include "tests/ps2/StateArchiveSupport.h"
#include "g_iopWaiters.h"
#include "g_saveStatePrograms.h"

using namespace MachineTestSupport;
using namespace StateArchiveSupport;

namespace
{
	// The sizes are literals and not sizeof expressions, so a changed structure layout, which
	// would change the archive's members, fails MembersComeInTheirFixedOrder.
	enum
	{
		REG_T0 = 8,
		MIPSCPUSTATE_SIZE = 1664,
		GS_RAM_SIZE = 0x400000,
		GS_REGS_SIZE = 0x80 * 8,
		GS_TRXCONTEXT_SIZE = 20,
		// Stands in the size column for members whose length isn't checked. No member with a
		// checked size is this large, so the value can't be mistaken for one.
		XML_MEMBER = 0xFFFFFFFF,
	};

	// A byte pattern that differs with the seed and along the block.
	void FillBytes(void* memory, size_t size, uint32_t seed)
	{
		uint32_t value = seed * 0x9E3779B9U + 1;
		auto bytes = static_cast<uint8_t*>(memory);
		for(size_t i = 0; i < size; i++)
		{
			// Unsigned arithmetic wraps modulo 2^32, so the sequence depends on the seed alone and
			// two fills with the same seed give the same bytes.
			value = value * 1103515245U + 12345U;
			// The byte comes from bits 16 to 23 because the low bits of such a generator repeat
			// quickly; bit 0 just alternates.
			bytes[i] = static_cast<uint8_t>(value >> 16);
		}
	}

	// The large memories get the pattern in three windows (start, middle,
	// end) and zeros elsewhere, so that archives stay quick to write.
	void FillMemory(void* memory, size_t size, uint32_t seed)
	{
		const size_t window = 0x1000;
		// Blocks of up to 64 KB are patterned throughout. Above that the three windows can't
		// overlap: for the 0x2000000 bytes of EE RAM they start at 0, 0x1000000 and 0x1FFF000.
		if(size <= 0x10000)
		{
			FillBytes(memory, size, seed);
			return;
		}
		auto bytes = static_cast<uint8_t*>(memory);
		memset(bytes, 0, size);
		FillBytes(bytes, window, seed);
		// The offsets 100 and 200 give the middle and end windows patterns of their own, so data
		// restored to the wrong window shows as a difference.
		FillBytes(bytes + size / 2, window, seed + 100);
		FillBytes(bytes + size - window, window, seed + 200);
	}

	// A member whose bytes are given.
	class CBytesMember : public CZipFile
	{
	public:
		CBytesMember(const std::string& name, const std::string& data)
		    : CZipFile(name.c_str())
		    , m_data(data)
		{
		}
		void Write(Framework::CStream& stream) override
		{
			stream.Write(m_data.data(), m_data.size());
		}

	private:
		// A copy of the data, since RewriteArchive's strings are gone when its loop ends and the
		// archive is written after that.
		std::string m_data;
	};

	// A member that fails while the archive is being written, as a full disk
	// would.
	class CFailingMember : public CZipFile
	{
	public:
		CFailingMember()
		    : CZipFile("gs/failing")
		{
		}
		void Write(Framework::CStream& stream) override
		{
			// Some bytes go out before the throw, so the failure comes with a member partly
			// written and not at a clean boundary.
			std::string half(0x1000, 'x');
			stream.Write(half.data(), half.size());
			throw std::runtime_error("Error while writing to stream.");
		}
	};

	// A GS handler whose registers the tests fill and read, and which can be
	// made to fail in the middle of a save or a load.
	class CStateGSHandler : public TestSupport::CGSHandlerStub
	{
	public:
		// Holds copies and no pointers, so a snapshot stays as it was while the handler is filled
		// or loaded again.
		struct SNAPSHOT
		{
			std::vector<uint8_t> ram;
			std::vector<uint8_t> registers;
			std::vector<uint8_t> transfer;
			// Ordered as Snapshot lists them: pmode first, then the display registers, csr and
			// imr. LoadRestoresTheMachineExactly reads pmode as element 0.
			std::vector<uint64_t> privileged;
			uint32_t crtMode;
			bool interlaced;
			bool frameMode;

			bool operator==(const SNAPSHOT& other) const
			{
				return ram == other.ram && registers == other.registers && transfer == other.transfer &&
				       privileged == other.privileged && crtMode == other.crtMode && interlaced == other.interlaced &&
				       frameMode == other.frameMode;
			}
		};

		void Fill(uint32_t seed)
		{
			Sync();
			FillMemory(GetRam(), RAMSIZE, seed);
			FillBytes(m_registers, sizeof(m_registers), seed + 1);
			FillBytes(&m_trxCtx, sizeof(m_trxCtx), seed + 2);
			// The seed goes into the upper half and the register's number into the lower, so
			// swapped registers and a lost upper half both show. For seed 1 the base is
			// 0x02468ACE00000000 and pmode becomes 0x02468ACE00000001.
			uint64_t base = 0x0123456700000000ULL * (seed + 1);
			m_privRegs.pmode = base | 0x01;
			m_privRegs.dispfb1 = base | 0x02;
			m_privRegs.display1 = base | 0x03;
			m_privRegs.dispfb2 = base | 0x04;
			m_privRegs.display2 = base | 0x05;
			m_privRegs.csr = base | 0x06;
			m_privRegs.imr = base | 0x07;
			// Seed 1 gives mode 3, the value the exact restore test expects after its load.
			m_crtMode = 0x02 + seed;
			m_crtIsInterlaced = true;
			m_crtIsFrameMode = true;
		}

		SNAPSHOT Snapshot()
		{
			Sync();
			SNAPSHOT snapshot;
			snapshot.ram.assign(GetRam(), GetRam() + RAMSIZE);
			auto registers = reinterpret_cast<const uint8_t*>(m_registers);
			snapshot.registers.assign(registers, registers + sizeof(m_registers));
			auto transfer = reinterpret_cast<const uint8_t*>(&m_trxCtx);
			snapshot.transfer.assign(transfer, transfer + sizeof(m_trxCtx));
			snapshot.privileged = {m_privRegs.pmode,    m_privRegs.dispfb1, m_privRegs.display1, m_privRegs.dispfb2,
			                       m_privRegs.display2, m_privRegs.csr,     m_privRegs.imr};
			snapshot.crtMode = m_crtMode;
			snapshot.interlaced = m_crtIsInterlaced;
			snapshot.frameMode = m_crtIsFrameMode;
			return snapshot;
		}

		void SaveState(Framework::CZipArchiveWriter& archive) override
		{
			// The stub's members are added first and the failing one behind them. Nothing throws
			// here: the exception comes when the archive is written, by which time earlier members
			// have gone out.
			CGSHandlerStub::SaveState(archive);
			if(failSave)
			{
				archive.AddFile(new CFailingMember());
			}
		}
		void LoadState(Framework::CZipArchiveReader& archive) override
		{
			// The throw comes before the stub reads its members, so the GS keeps its old contents
			// while the memories loaded earlier are already replaced.
			if(failLoad)
			{
				throw std::runtime_error("renderer lost");
			}
			CGSHandlerStub::LoadState(archive);
		}

		// Tests raise a flag for one call and lower it again, because the same handler serves the
		// rest of the test.
		bool failSave = false;
		bool failLoad = false;
	};

	// Everything a state holds, and what a load must not touch.
	struct MACHINE_SNAPSHOT
	{
		// Kept in the order of MachineBlocks, which tests rely on when they index it: 0 is the EE
		// state, 3 the EE RAM and 4 the scratch pad.
		std::vector<std::vector<uint8_t>> blocks;
		// D_STAT and D_PCR, then seven registers for each of the four channels: 2 + 4 * 7 = 30
		// words.
		std::vector<uint32_t> dmac;
		uint32_t intcStat;
		uint32_t intcMask;
		CStateGSHandler::SNAPSHOT gs;
		CVirtualMachine::STATUS status;
		// The block counts aren't in the archive. They are here so that a refused load can be
		// shown to have left the compiled code alone.
		size_t compiledBlocks;
		size_t compiledIopBlocks;
	};

	// The channels that have a dmac/channel_N.xml member in the archive. Snapshot and FillMachine
	// both walk this list, so a channel added here is filled and compared at once.
	const uint32_t STATE_CHANNELS[] = {1, 2, 4, 9};

	// Pairs of address and size that point into the live machine, used both to fill it and to copy
	// it. They are valid only as long as the machine is. The order must match blockNames in
	// SameMachine and the block indexes used in the tests.
	std::vector<std::pair<uint8_t*, size_t>> MachineBlocks(CPS2VM& machine)
	{
		return {
		    {reinterpret_cast<uint8_t*>(&machine.GetEeContext().state), sizeof(MIPSCPUSTATE)},
		    {reinterpret_cast<uint8_t*>(&machine.GetVu0Context().state), sizeof(MIPSCPUSTATE)},
		    {reinterpret_cast<uint8_t*>(&machine.GetVu1Context().state), sizeof(MIPSCPUSTATE)},
		    {machine.GetRam(), PS2::EE_RAM_SIZE},
		    {machine.GetScratchPad(), PS2::EE_SPR_SIZE},
		    {machine.GetVuMem0(), PS2::VUMEM0_SIZE},
		    {machine.GetMicroMem0(), PS2::MICROMEM0_SIZE},
		    {machine.GetVuMem1(), PS2::VUMEM1_SIZE},
		    {machine.GetMicroMem1(), PS2::MICROMEM1_SIZE},
		    {reinterpret_cast<uint8_t*>(&machine.GetIop().m_cpu.state), sizeof(MIPSCPUSTATE)},
		    {machine.GetIop().m_ram, Iop::CSubSystem::IOP_RAM_SIZE},
		    {machine.GetIop().m_scratchPad, Iop::CSubSystem::IOP_SCRATCH_SIZE},
		};
	}

	// Copies the machine's state without changing it. The VIF registers and the iop_fileio state
	// aren't included; the exact restore test covers those by saving twice and comparing the
	// members.
	MACHINE_SNAPSHOT Snapshot(CPS2VM& machine, CStateGSHandler& gs)
	{
		MACHINE_SNAPSHOT snapshot;
		for(const auto& block : MachineBlocks(machine))
		{
			snapshot.blocks.emplace_back(block.first, block.first + block.second);
		}
		CDMAC& dmac = machine.GetDmac();
		snapshot.dmac = {dmac.GetRegister(CDMAC::D_STAT_ADDRESS), dmac.GetRegister(CDMAC::D_PCR_ADDRESS)};
		for(uint32_t number : STATE_CHANNELS)
		{
			const Dmac::CChannel& channel = dmac.GetChannel(number);
			snapshot.dmac.insert(snapshot.dmac.end(), {channel.CHCR, channel.MADR, channel.QWC, channel.TADR,
			                                           channel.SCCTRL, channel.ASR0, channel.ASR1});
		}
		snapshot.intcStat = machine.GetIntc().GetStat();
		snapshot.intcMask = machine.GetIntc().GetMask();
		snapshot.gs = gs.Snapshot();
		snapshot.status = machine.GetStatus();
		snapshot.compiledBlocks = machine.GetEeExecutor().GetBlockCount();
		snapshot.compiledIopBlocks = machine.GetIop().m_executor.GetBlockCount();
		return snapshot;
	}

	// Names the first part that differs.
	::testing::AssertionResult SameMachine(const MACHINE_SNAPSHOT& expected, const MACHINE_SNAPSHOT& actual)
	{
		// Must list the blocks in the order of MachineBlocks, or a failure would name the wrong
		// one.
		const char* const blockNames[] = {"ee",        "vu0",    "vu1",       "ram",     "spr",     "vumem0",
		                                  "micromem0", "vumem1", "micromem1", "iop_cpu", "iop_ram", "iop_scratch"};
		// Both snapshots come from Snapshot and so have the same number of blocks, which is why
		// the index needs no check against the second one.
		for(size_t i = 0; i < expected.blocks.size(); i++)
		{
			if(expected.blocks[i] != actual.blocks[i])
			{
				return ::testing::AssertionFailure() << blockNames[i] << " differs";
			}
		}
		if(expected.dmac != actual.dmac)
		{
			return ::testing::AssertionFailure() << "DMAC registers differ";
		}
		if(expected.intcStat != actual.intcStat || expected.intcMask != actual.intcMask)
		{
			return ::testing::AssertionFailure() << "INTC registers differ";
		}
		// SNAPSHOT defines only operator==, so the comparison is negated from outside.
		if(!(expected.gs == actual.gs))
		{
			return ::testing::AssertionFailure() << "GS differs";
		}
		if(expected.status != actual.status)
		{
			return ::testing::AssertionFailure() << "status differs";
		}
		if(expected.compiledBlocks != actual.compiledBlocks || expected.compiledIopBlocks != actual.compiledIopBlocks)
		{
			return ::testing::AssertionFailure() << "compiled blocks differ";
		}
		return ::testing::AssertionSuccess();
	}

	// Every memory, register block and component register with a pattern
	// of the seed's own.
	void FillMachine(CPS2VM& machine, CStateGSHandler& gs, uint32_t seed)
	{
		// There are twelve blocks, so steps of 16 keep the machine seeds apart: seed 1 uses 16 to
		// 27 and seed 2 uses 32 to 43. No block gets the same pattern in two fills.
		uint32_t blockSeed = seed * 16;
		for(const auto& block : MachineBlocks(machine))
		{
			// This overwrites the processor states too, leaving pattern bytes in the PC and the
			// exception flag. A filled machine can't run until those are set again, as
			// BadArchivesLeaveTheMachineAsItWas does with ResetState.
			FillMemory(block.first, block.second, blockSeed++);
		}
		bool odd = (seed & 1) != 0;
		CDMAC& dmac = machine.GetDmac();
		// Writing 1 toggles a mask bit of D_STAT's upper half.
		uint32_t dmacMask = odd ? 0x00050000 : 0x00030000;
		// The XOR yields the bits that must toggle to reach the wanted mask. With 0x00050000 in
		// place and 0x00030000 wanted, 0x00060000 is written and 5 ^ 6 gives 3. The AND confines
		// the write to the mask half.
		dmac.SetRegister(CDMAC::D_STAT_ADDRESS, (dmac.GetRegister(CDMAC::D_STAT_ADDRESS) ^ dmacMask) & 0xFFFF0000);
		dmac.SetRegister(CDMAC::D_PCR_ADDRESS, 0x00030200 + seed);
		dmac.SetRegister(0x1000D480, 0x00000120 + seed); // D9_SADR
		for(uint32_t number : STATE_CHANNELS)
		{
			Dmac::CChannel& channel = dmac.GetChannel(number);
			// Puts the channel in the top byte and the seed in the next, so a value tells where it
			// came from: channel 2 with seed 1 has 0x02010030 in TADR, and channel 9 has
			// 0x09010010 in MADR.
			uint32_t base = (number << 24) + (seed << 16);
			channel.CHCR = 0x00000045; // not started
			channel.MADR = base | 0x10;
			channel.QWC = 0x20 + number;
			channel.TADR = base | 0x30;
			channel.SCCTRL = base | 0x40;
			channel.ASR0 = base | 0x50;
			channel.ASR1 = base | 0x60;
		}
		// Writing 1 clears a pending line and toggles a mask bit.
		CINTC& intc = machine.GetIntc();
		// Lines left pending by an earlier fill are dropped first, so that STAT holds just the
		// ones asserted below. An odd seed gives 0x0000000C.
		intc.WriteStat(0xFFFFFFFF);
		if(odd)
		{
			intc.AssertLine(CINTC::LINE_VBLANK_START);
			intc.AssertLine(CINTC::LINE_VBLANK_END);
		}
		else
		{
			intc.AssertLine(CINTC::LINE_DMAC);
		}
		// The same toggling as for D_STAT: with 0x0000000C in the mask and 0x00000002 wanted,
		// 0x0000000E is written.
		intc.WriteMask(intc.GetMask() ^ (odd ? 0x0000000C : 0x00000002));
		gs.Fill(seed);
	}

	// The archive with a member's name changed (its last character made
	// '~') in its local header and its directory record, as if the member
	// were missing.
	std::string RenameMember(std::string bytes, const std::string& name)
	{
		// The name keeps its length, so the offsets stored in the archive stay right, and a
		// member's checksum covers its data and not its name. The archive therefore stays readable
		// and simply lacks the name: "ee" becomes "e~".
		auto rename = [&](size_t nameOffset, uint16_t nameLength)
		{
			if(bytes.compare(nameOffset, nameLength, name) == 0 && nameLength == name.size())
			{
				bytes[nameOffset + nameLength - 1] = '~';
			}
		};
		// Both copies of the name are changed, so the member can't be found by its old name
		// through either one.
		for(const LOCAL_MEMBER& member : ReadLocalHeaders(bytes))
		{
			// A local header has 30 fixed bytes before the name.
			rename(member.offset + 30, static_cast<uint16_t>(member.name.size()));
		}
		// The end record is 22 bytes long when the archive has no comment, which these archives
		// don't; MembersComeInTheirFixedOrder checks that its signature stands there.
		size_t endRecord = bytes.size() - 22;
		// Offset 16 of the end record holds where the central directory starts, and offset 10 the
		// number of its records.
		size_t record = Word(bytes, endRecord + 16);
		for(uint16_t i = 0; i < Half(bytes, endRecord + 10); i++)
		{
			uint16_t nameLength = Half(bytes, record + 28);
			rename(record + 46, nameLength);
			// A directory record is 46 fixed bytes followed by the name, the extra field and the
			// comment, whose lengths stand at 28, 30 and 32. All three must be added to reach the
			// next record.
			record += 46 + nameLength + Half(bytes, record + 30) + Half(bytes, record + 32);
		}
		return bytes;
	}

	std::string ReadMember(Framework::CZipArchiveReader& archive, const std::string& name)
	{
		auto stream = archive.OpenMember(name.c_str());
		std::string data;
		char buffer[0x10000];
		uint64_t count = 0;
		// Reads until nothing more comes, so the member's size needn't be known beforehand and an
		// empty member gives an empty string.
		while((count = stream->Read(buffer, sizeof(buffer))) != 0)
		{
			data.append(buffer, static_cast<size_t>(count));
		}
		return data;
	}

	// Every member's bytes, in archive order.
	std::vector<std::pair<std::string, std::string>> ReadMembers(const std::filesystem::path& path)
	{
		// The raw bytes are read beside the archive reader because the local headers give the
		// names in the order they were written, while the reader gives the unpacked data.
		std::string bytes = TestSupport::ReadFile(path);
		Framework::CStdStream stream(Framework::Platform::OpenFile(path, "rb"));
		Framework::CZipArchiveReader archive(stream);
		std::vector<std::pair<std::string, std::string>> members;
		for(const LOCAL_MEMBER& member : ReadLocalHeaders(bytes))
		{
			members.emplace_back(member.name, ReadMember(archive, member.name));
		}
		return members;
	}

	// Writes the members again, in their order, as the change makes them;
	// a change that returns false drops the member.
	void RewriteArchive(const std::filesystem::path& source, const std::filesystem::path& target,
	                    const std::function<bool(const std::string&, std::string&)>& change)
	{
		// The archive is built anew, with lengths and checksums that fit the changed data. What a
		// load then rejects is the content of a member, not a damaged container, unlike with bytes
		// patched in place.
		Framework::CZipArchiveWriter writer;
		for(auto& member : ReadMembers(source))
		{
			if(change(member.first, member.second))
			{
				writer.AddFile(new CBytesMember(member.first, member.second));
			}
		}
		Framework::CStdStream stream(Framework::Platform::OpenFile(target, "wb"));
		writer.Write(stream);
	}

	class SaveStateTest : public ::testing::Test
	{
	protected:
		SaveStateTest()
		    : m_currentDirectory(m_folder.Path())
		{
		}

		void SetUp() override
		{
			m_machine = MakeMachine();
			// The machine calls this function to make its handler, and the pointer is noted on the
			// way. The assertion below also shows that the call has happened by the time
			// CreateGSHandler returns.
			m_machine->CreateGSHandler(
			    [this]()
			    {
				    m_gs = new CStateGSHandler();
				    return m_gs;
			    });
			ASSERT_NE(nullptr, m_gs);
		}

		std::string PathText(const std::filesystem::path& path)
		{
			return Framework::PathToUtf8(path);
		}

		uint32_t Save(const std::filesystem::path& path, std::string* output = nullptr)
		{
			// Captures the message for the caller. gtest allows one capture of stdout at a time,
			// so Save and Load can't be called while a test has its own running, and the captured
			// text must be fetched even if nobody wants it.
			testing::internal::CaptureStdout();
			uint32_t result = m_machine->SaveState(PathText(path).c_str());
			std::string text = testing::internal::GetCapturedStdout();
			if(output != nullptr)
			{
				*output = text;
			}
			return result;
		}

		uint32_t Load(const std::filesystem::path& path, std::string* output = nullptr)
		{
			testing::internal::CaptureStdout();
			uint32_t result = m_machine->LoadState(PathText(path).c_str());
			std::string text = testing::internal::GetCapturedStdout();
			if(output != nullptr)
			{
				*output = text;
			}
			return result;
		}

		// A program at the start of the image: the PC on it, the rest of the
		// image behind.
		void LoadProgram(uint32_t address)
		{
			// The whole image is copied, which also undoes an earlier CopySetTwoOverSetOne. The
			// registers other than the PC stay as they are.
			memcpy(m_machine->GetRam() + g_saveStatePrograms_ADDRESS, g_saveStatePrograms, sizeof(g_saveStatePrograms));
			m_machine->GetEeContext().state.pc = address;
		}

		// Puts setTwo's words where setOne's are.
		void CopySetTwoOverSetOne()
		{
			uint8_t* ram = m_machine->GetRam();
			// The source is guest RAM, so LoadProgram must have run before. setTwo stays in its
			// own place as well.
			memcpy(ram + g_saveStatePrograms_setOne, ram + g_saveStatePrograms_setTwo,
			       g_saveStatePrograms_setTwoEnd - g_saveStatePrograms_setTwo);
		}

		uint32_t T0()
		{
			return m_machine->GetEeContext().state.gpr[REG_T0].w[0];
		}

		// The declaration order matters: m_currentDirectory is built from m_folder's path, and
		// destruction runs backwards, so the machine goes first and the folder last.
		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		// Points at the handler the machine holds, and must not be used after DestroyGSHandler.
		CStateGSHandler* m_gs = nullptr;
	};
}

// With equal lengths, CopySetTwoOverSetOne replaces setOne completely: no old instruction is left
// at its end and nothing behind it is overwritten.
static_assert(g_saveStatePrograms_setOneEnd - g_saveStatePrograms_setOne ==
                  g_saveStatePrograms_setTwoEnd - g_saveStatePrograms_setTwo,
              "the two programs must have the same length");

TEST_F(SaveStateTest, NoGsHandlerFailsWithItsMessage)
{
	m_machine->DestroyGSHandler();
	auto path = m_folder.Path() / "state.zip";
	std::string output;
	EXPECT_EQ(1U, Save(path, &output));
	EXPECT_EQ("PS2VM: GS Handler was not instancied. Cannot save state.\r\n", output);
	EXPECT_FALSE(std::filesystem::exists(path));
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "state.zip.tmp"));

	// The file exists but is no archive, so the message about the handler shows that this check
	// comes before the file is opened or read.
	TestSupport::WriteFile(path, "not looked at");
	EXPECT_EQ(1U, Load(path, &output));
	EXPECT_EQ("PS2VM: GS Handler was not instancied. Cannot load state.\r\n", output);
}

TEST_F(SaveStateTest, MembersComeInTheirFixedOrder)
{
	auto path = m_folder.Path() / "state.zip";
	std::string output;
	ASSERT_EQ(0U, Save(path, &output));
	EXPECT_EQ("PS2VM: Saved state to file '" + PathText(path) + "'.\r\n", output);
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "state.zip.tmp"));

	// The sizes are those of the unpacked data. The first twelve entries follow the order of
	// MachineBlocks.
	const std::pair<const char*, uint32_t> expected[] = {
	    {"ee", MIPSCPUSTATE_SIZE},
	    {"vu0", MIPSCPUSTATE_SIZE},
	    {"vu1", MIPSCPUSTATE_SIZE},
	    {"ram", 0x2000000},
	    {"spr", 0x4000},
	    {"vumem0", 0x1000},
	    {"micromem0", 0x1000},
	    {"vumem1", 0x4000},
	    {"micromem1", 0x4000},
	    {"iop_cpu", MIPSCPUSTATE_SIZE},
	    {"iop_ram", 0x200000},
	    {"iop_scratch", 0x400},
	    {"iopbios/dyn_modules.xml", XML_MEMBER},
	    {"gs/ram", GS_RAM_SIZE},
	    {"gs/regs", GS_REGS_SIZE},
	    {"gs/trxcontext", GS_TRXCONTEXT_SIZE},
	    {"gs/privregs.xml", XML_MEMBER},
	    {"dmac/regs.xml", XML_MEMBER},
	    {"dmac/channel_1.xml", XML_MEMBER},
	    {"dmac/channel_2.xml", XML_MEMBER},
	    {"dmac/channel_4.xml", XML_MEMBER},
	    {"dmac/channel_9.xml", XML_MEMBER},
	    {"intc/regs.xml", XML_MEMBER},
	    {"vif/regs.xml", XML_MEMBER},
	    {"vif/vpu_0.xml", XML_MEMBER},
	    {"vif/vpu_1.xml", XML_MEMBER},
	    {"vif/vpu1_1.xml", XML_MEMBER},
	    {"iop_fileio/state.xml", XML_MEMBER},
	};
	std::string bytes = TestSupport::ReadFile(path);
	std::vector<LOCAL_MEMBER> members = ReadLocalHeaders(bytes);
	// The loop below indexes the expected table with the archive's count, so a different count
	// must stop the test here.
	ASSERT_EQ(std::size(expected), members.size());
	for(size_t i = 0; i < members.size(); i++)
	{
		EXPECT_EQ(expected[i].first, members[i].name) << i;
		if(expected[i].second != XML_MEMBER)
		{
			EXPECT_EQ(expected[i].second, members[i].size) << members[i].name;
		}
	}
	// The central directory follows the last member and the end record
	// counts them all.
	const LOCAL_MEMBER& last = members.back();
	// The signature of a central directory record, expected directly after the last member's
	// packed data with nothing in between.
	EXPECT_EQ(0x02014B50U, Word(bytes, last.dataOffset + last.compressedSize));
	ASSERT_GE(bytes.size(), 22U);
	// The signature of the end record. Finding it 22 bytes from the end also proves that the
	// archive has no comment, which RenameMember depends on.
	EXPECT_EQ(0x06054B50U, Word(bytes, bytes.size() - 22));
	EXPECT_EQ(std::size(expected), Half(bytes, bytes.size() - 22 + 10));
}

TEST_F(SaveStateTest, LoadRestoresTheMachineExactly)
{
	FillMachine(*m_machine, *m_gs, 1);
	MACHINE_SNAPSHOT saved = Snapshot(*m_machine, *m_gs);
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));
	// Saving changes nothing.
	EXPECT_TRUE(SameMachine(saved, Snapshot(*m_machine, *m_gs)));

	FillMachine(*m_machine, *m_gs, 2);
	// Proves that the second fill changed the machine; otherwise a load that did nothing would
	// pass the comparison below.
	ASSERT_FALSE(SameMachine(saved, Snapshot(*m_machine, *m_gs)));

	int stateChanges = 0;
	// Connected just for the load, so the count of 1 means that a load reports one state change,
	// however many parts it restores.
	auto connection = m_machine->OnMachineStateChange.connect([&]() { stateChanges++; });
	std::string output;
	ASSERT_EQ(0U, Load(path, &output));
	connection.disconnect();
	EXPECT_EQ("PS2VM: Loaded state from file '" + PathText(path) + "'.\r\n", output);
	EXPECT_EQ(1, stateChanges);
	EXPECT_TRUE(SameMachine(saved, Snapshot(*m_machine, *m_gs)));

	// The values the fill gave, read the way the guest reads them.
	EXPECT_EQ(0x0000000CU, m_machine->IOPortReadHandler(CINTC::INTC_STAT));
	EXPECT_EQ(0x0000000CU, m_machine->IOPortReadHandler(CINTC::INTC_MASK));
	EXPECT_EQ(0x00050000U, m_machine->IOPortReadHandler(CDMAC::D_STAT_ADDRESS));
	EXPECT_EQ(0x00030201U, m_machine->IOPortReadHandler(CDMAC::D_PCR_ADDRESS));
	EXPECT_EQ(0x02010030U, m_machine->IOPortReadHandler(0x1000A030)); // D2_TADR
	EXPECT_EQ(0x09010010U, m_machine->IOPortReadHandler(0x1000D410)); // D9_MADR
	EXPECT_EQ(0x02468ACE00000001ULL, m_gs->Snapshot().privileged[0]);
	EXPECT_EQ(3U, m_gs->Snapshot().crtMode);

	// Saved again, the machine gives the same members byte for byte, D9_SADR
	// included, which no register read shows.
	auto again = m_folder.Path() / "again.zip";
	ASSERT_EQ(0U, Save(again));
	// Names and unpacked data are compared, not the files. This also covers the members that no
	// snapshot holds, such as the VIF registers.
	EXPECT_TRUE(ReadMembers(path) == ReadMembers(again));
}

TEST_F(SaveStateTest, LoadedCodeRunsInsteadOfTheCompiledBlocks)
{
	// The state holds setTwo where setOne was; the machine then compiles
	// and runs setOne at that place.
	LoadProgram(g_saveStatePrograms_setOne);
	// At this point the PC is at setOne, T0 is still 0 and setTwo's words lie there; the checks
	// after each load look for exactly these.
	CopySetTwoOverSetOne();
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));

	struct CASE
	{
		const char* description;
		bool failLoad;
		uint32_t expectedResult;
	};
	const CASE cases[] = {
	    {"load", false, 0},
	    {"load that fails after memory was replaced", true, 1},
	};
	for(const CASE& test : cases)
	{
		SCOPED_TRACE(test.description);
		// Clears what the previous case left, and LoadProgram then brings setOne back, so both
		// cases start with a compiled block that sets T0 to 1.
		m_machine->Reset();
		LoadProgram(g_saveStatePrograms_setOne);
		m_machine->Resume();
		m_machine->RunPass();
		ASSERT_EQ(1U, T0());
		ASSERT_NE(0U, m_machine->GetEeExecutor().GetBlockCount());

		// In the failing case the GS handler throws after the RAM and the EE state have been taken
		// from the archive.
		m_gs->failLoad = test.failLoad;
		EXPECT_EQ(test.expectedResult, Load(path));
		m_gs->failLoad = false;
		// The blocks must go in the failing case too: RAM already holds setTwo, so a block kept
		// for that address would still run setOne and leave 1 in T0 where 2 is expected below.
		EXPECT_EQ(0U, m_machine->GetEeExecutor().GetBlockCount());
		EXPECT_EQ(0U, T0());
		EXPECT_EQ(g_saveStatePrograms_setOne, m_machine->GetEeContext().state.pc);
		// A successful load keeps the machine running; a failed one that
		// changed the machine pauses it.
		EXPECT_EQ(test.failLoad ? CVirtualMachine::PAUSED : CVirtualMachine::RUNNING, m_machine->GetStatus());

		// Needed after the failed load, which left the machine paused; after the successful one it
		// is running already.
		m_machine->Resume();
		m_machine->RunPass();
		EXPECT_EQ(2U, T0());
		m_machine->Pause();
	}
}

// Both vector units' compiled blocks go with a load, like the EE's.
TEST_F(SaveStateTest, ALoadClearsTheVectorUnitBlockCaches)
{
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));
	// NOP / NOP with the E bit, then its delay pair, in both micro memories.
	const uint32_t program[] = {0x8000033C, 0x400002FF, 0x8000033C, 0x000002FF};
	memcpy(m_machine->GetMicroMem0(), program, sizeof(program));
	memcpy(m_machine->GetMicroMem1(), program, sizeof(program));
	for(CMIPSCpu* context : {&m_machine->GetVu0Context(), &m_machine->GetVu1Context()})
	{
		context->state.pc = 0;
	}
	// The executors are called directly with a quota of one cycle, so each unit compiles its block
	// without the machine being resumed.
	m_machine->GetVu0Executor().Execute(1);
	m_machine->GetVu1Executor().Execute(1);
	// The E bit and its delay pair end the block, so the program makes exactly one in each unit.
	// Starting from a count above zero is what gives the later zero its meaning.
	ASSERT_EQ(1U, m_machine->GetVu0Executor().GetBlockCount());
	ASSERT_EQ(1U, m_machine->GetVu1Executor().GetBlockCount());
	EXPECT_EQ(0U, Load(path));
	EXPECT_EQ(0U, m_machine->GetVu0Executor().GetBlockCount());
	EXPECT_EQ(0U, m_machine->GetVu1Executor().GetBlockCount());
}

TEST_F(SaveStateTest, MembersOfAnotherSizeFillWhatFits)
{
	FillMachine(*m_machine, *m_gs, 1);
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));
	MACHINE_SNAPSHOT saved = Snapshot(*m_machine, *m_gs);

	// "spr" shortened to 16 bytes, "ee" lengthened by 64 (the register block
	// comes first, then bytes that must go nowhere).
	auto changed = m_folder.Path() / "changed.zip";
	// The changed members have matching lengths in the new archive, so the load sees sound members
	// that are just shorter or longer than the memory they go to.
	RewriteArchive(path, changed,
	               [](const std::string& name, std::string& data)
	               {
		               if(name == "spr")
		               {
			               data.resize(16);
		               }
		               if(name == "ee")
		               {
			               data.append(64, '\xEE');
		               }
		               return true;
	               });
	FillMachine(*m_machine, *m_gs, 2);
	std::vector<uint8_t> sprBefore(m_machine->GetScratchPad(), m_machine->GetScratchPad() + PS2::EE_SPR_SIZE);
	ASSERT_EQ(0U, Load(changed));

	MACHINE_SNAPSHOT loaded = Snapshot(*m_machine, *m_gs);
	EXPECT_EQ(saved.blocks[0], loaded.blocks[0]);
	std::vector<uint8_t> expectedSpr = sprBefore;
	// A short member replaces only the start of the memory: bytes 0 to 15 come from the archive,
	// and the rest must still be what the second fill put there.
	memcpy(expectedSpr.data(), saved.blocks[4].data(), 16);
	EXPECT_EQ(expectedSpr, loaded.blocks[4]);
	// RAM comes after the lengthened "ee" and the DMAC registers after both changed members, so
	// these checks show that an odd size doesn't disturb what is read later.
	EXPECT_EQ(saved.blocks[3], loaded.blocks[3]);
	EXPECT_EQ(saved.dmac, loaded.dmac);
}

TEST_F(SaveStateTest, BadArchivesLeaveTheMachineAsItWas)
{
	auto good = m_folder.Path() / "good.zip";
	FillMachine(*m_machine, *m_gs, 1);
	ASSERT_EQ(0U, Save(good));
	std::string goodBytes = TestSupport::ReadFile(good);
	std::vector<LOCAL_MEMBER> goodMembers = ReadLocalHeaders(goodBytes);

	// Each of these helpers returns a function that writes one bad archive to a given path, so the
	// table below can pair it with a description and the file is made when its case runs.
	auto without = [&](const char* member)
	{
		return [&goodBytes, member](const std::filesystem::path& bad)
		{ TestSupport::WriteFile(bad, RenameMember(goodBytes, member)); };
	};
	auto damaged = [&](const char* member)
	{
		return [&goodBytes, &goodMembers, member](const std::filesystem::path& bad)
		{
			std::string bytes = goodBytes;
			for(const LOCAL_MEMBER& local : goodMembers)
			{
				if(local.name == member)
				{
					// Changes one byte in the middle of the packed data. XOR with a nonzero value
					// can't leave it as it was, and the headers stay intact, so the damage shows
					// only once the member's data is read.
					bytes[local.dataOffset + local.compressedSize / 2] ^= 0x5A;
				}
			}
			TestSupport::WriteFile(bad, bytes);
		};
	};
	auto withText = [&](const char* member, const char* text)
	{
		return [&good, member, text](const std::filesystem::path& bad)
		{
			// The member gets a correct length and checksum for its new text, so these cases reach
			// the XML parser instead of failing on the container.
			RewriteArchive(good, bad,
			               [member, text](const std::string& name, std::string& data)
			               {
				               if(name == member)
				               {
					               data = text;
				               }
				               return true;
			               });
		};
	};
	auto bytesOf = [](std::string bytes)
	{ return [bytes](const std::filesystem::path& bad) { TestSupport::WriteFile(bad, bytes); }; };
	std::string garbage(0x10000, '\0');
	FillBytes(&garbage[0], garbage.size(), 7);

	struct CASE
	{
		const char* description;
		std::function<void(const std::filesystem::path&)> make;
	};
	// The cases move from files that can't be opened as an archive to archives with one bad
	// member. Several of the bad members stand late in the order, so a load that applied members
	// as it met them would already have changed the machine.
	const CASE cases[] = {
	    {"no file", [](const std::filesystem::path&) {}},
	    {"empty file", bytesOf("")},
	    {"garbage", bytesOf(garbage)},
	    {"cut in half", bytesOf(goodBytes.substr(0, goodBytes.size() / 2))},
	    {"cut inside the end record", bytesOf(goodBytes.substr(0, goodBytes.size() - 10))},
	    {"without ee", without("ee")},
	    {"without spr", without("spr")},
	    {"without micromem1", without("micromem1")},
	    {"without iop_cpu", without("iop_cpu")},
	    {"without iop_scratch", without("iop_scratch")},
	    {"without iopbios/dyn_modules.xml", without("iopbios/dyn_modules.xml")},
	    {"damaged iopbios/dyn_modules.xml", damaged("iopbios/dyn_modules.xml")},
	    {"iopbios/dyn_modules.xml not XML", withText("iopbios/dyn_modules.xml", "<StructCollection /></>")},
	    {"damaged iop_ram", damaged("iop_ram")},
	    {"without gs/ram", without("gs/ram")},
	    {"without gs/privregs.xml", without("gs/privregs.xml")},
	    {"without dmac/channel_9.xml", without("dmac/channel_9.xml")},
	    {"without intc/regs.xml", without("intc/regs.xml")},
	    {"damaged ram", damaged("ram")},
	    {"damaged gs/ram", damaged("gs/ram")},
	    {"damaged intc/regs.xml", damaged("intc/regs.xml")},
	    {"dmac/regs.xml not XML", withText("dmac/regs.xml", "<RegisterFile /></>")},
	    {"intc/regs.xml not XML", withText("intc/regs.xml", "<RegisterFile><Register Name =\"a\" /></RegisterFile>")},
	};

	// Running, with a block compiled: a failed load touches neither.
	FillMachine(*m_machine, *m_gs, 2);
	// The fill put pattern bytes into the registers, so they are reset before setOne runs.
	m_machine->GetEeContext().ResetState();
	LoadProgram(g_saveStatePrograms_setOne);
	m_machine->Resume();
	m_machine->RunPass();
	ASSERT_NE(0U, m_machine->GetEeExecutor().GetBlockCount());
	// Adds a block to the IOP's cache without running the IOP, so the snapshot has a count there
	// that a wrongly cleared cache would change.
	m_machine->GetIop().m_executor.CreateBlock(0x1000, 0x100C);
	// Taken after the pass. Here guest code runs only inside RunPass, so the machine can have the
	// status RUNNING and still be compared with this snapshot in every case.
	MACHINE_SNAPSHOT before = Snapshot(*m_machine, *m_gs);
	int index = 0;
	for(const CASE& test : cases)
	{
		SCOPED_TRACE(test.description);
		// Each case has its own file name, so "no file" finds nothing and no case reads an archive
		// left by another.
		auto bad = m_folder.Path() / ("bad" + std::to_string(index++) + ".zip");
		test.make(bad);
		std::string output;
		EXPECT_EQ(1U, Load(bad, &output));
		EXPECT_EQ("", output);
		// One snapshot serves all the cases, as none of them may change the machine; a case that
		// did would make those after it fail as well.
		EXPECT_TRUE(SameMachine(before, Snapshot(*m_machine, *m_gs)));
	}
}

TEST_F(SaveStateTest, FailedSavesKeepTheExistingFile)
{
	// No folder to write in: nothing is made.
	auto missing = m_folder.Path() / "states" / "game.elf.st7.zip";
	std::string output;
	EXPECT_EQ(1U, Save(missing, &output));
	EXPECT_EQ("", output);
	EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "states"));

	// A save that fails halfway through the archive leaves the slot's
	// previous state whole, and nothing beside it.
	auto path = m_folder.Path() / "game.elf.st7.zip";
	FillMachine(*m_machine, *m_gs, 1);
	ASSERT_EQ(0U, Save(path));
	std::string previous = TestSupport::ReadFile(path);
	// A second seed makes the new state differ from the saved one. Without it, equal bytes below
	// wouldn't show that the old file was kept.
	FillMachine(*m_machine, *m_gs, 2);
	m_gs->failSave = true;
	EXPECT_EQ(1U, Save(path, &output));
	m_gs->failSave = false;
	EXPECT_EQ("", output);
	EXPECT_EQ(previous, TestSupport::ReadFile(path));
	// The list must hold the slot's file alone, so a temporary file under whatever name would be
	// noticed.
	EXPECT_EQ(std::vector<std::string>{"game.elf.st7.zip"},
	          [&]()
	          {
		          std::vector<std::string> names;
		          for(const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
		          {
			          names.push_back(Framework::PathToUtf8(entry.path().filename()));
		          }
		          return names;
	          }());

	// A path that names no file.
	EXPECT_EQ(1U, Save(m_folder.Path() / ""));

	// A successful save replaces the old one.
	ASSERT_EQ(0U, Save(path));
	// The machine still has the second fill, so the new archive must differ from the one saved
	// with the first.
	EXPECT_NE(previous, TestSupport::ReadFile(path));

#ifndef _WIN32
	// A folder that can't be written (file permissions don't stop root).
	if(geteuid() != 0)
	{
		previous = TestSupport::ReadFile(path);
		FillMachine(*m_machine, *m_gs, 3);
		// Without write permission on the folder no file can be created or renamed in it, although
		// the existing file could still be opened for writing. A result of 1 thus shows that the
		// save doesn't write straight into the old file.
		ASSERT_EQ(0, chmod(m_folder.Path().c_str(), 0555));
		EXPECT_EQ(1U, Save(path));
		// Restores the permission so that the temporary folder can be emptied and removed at the
		// end.
		chmod(m_folder.Path().c_str(), 0755);
		EXPECT_EQ(previous, TestSupport::ReadFile(path));
	}
#endif
}

TEST(SaveStateThreadedTest, SaveAndLoadWhileRunning)
{
	TestSupport::CTempDirectory folder;
	CCurrentDirectory currentDirectory(folder.Path());
	auto machine = std::make_unique<CPS2VM>();
	// Runs for the whole test, which is why the saves and loads below call the machine directly
	// and not through helpers with a capture of their own.
	testing::internal::CaptureStdout();
	machine->Initialize();
	machine->CreateGSHandler([]() { return new CStateGSHandler(); });
	// The program and the PC are set before Resume, while the machine's thread isn't executing
	// guest code yet.
	memcpy(machine->GetRam() + g_saveStatePrograms_ADDRESS, g_saveStatePrograms, sizeof(g_saveStatePrograms));
	machine->GetEeContext().state.pc = g_saveStatePrograms_counter;
	machine->Resume();

	// Waits (a generous minute, never reached when things work) for the
	// counter to have run.
	auto counterValue = [&]() { return ReadWord(machine->GetRam(), g_saveStatePrograms_counterValue); };
	// The machine runs on its own thread, so the test polls the counter in guest RAM and gives up
	// at the deadline instead of hanging.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while(counterValue() == 0 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	ASSERT_NE(0U, counterValue());

	auto path = folder.Path() / "running.zip";
	EXPECT_EQ(0U, machine->SaveState(Framework::PathToUtf8(path).c_str()));
	EXPECT_EQ(CVirtualMachine::RUNNING, machine->GetStatus());

	// The archive is one moment of the machine: the counter in RAM and the
	// registers agree, as no guest code ran during the save.
	machine->Pause();
	std::string ram;
	std::string ee;
	{
		// The inner scope closes the archive before the load below opens the same file.
		Framework::CStdStream stream(Framework::Platform::OpenFile(path, "rb"));
		Framework::CZipArchiveReader archive(stream);
		ram = ReadMember(archive, "ram");
		ee = ReadMember(archive, "ee");
	}
	ASSERT_EQ(PS2::EE_RAM_SIZE, ram.size());
	ASSERT_EQ(sizeof(MIPSCPUSTATE), ee.size());
	uint32_t savedCounter = Word(ram, g_saveStatePrograms_counterValue);
	EXPECT_NE(0U, savedCounter);

	// A load leaves a paused machine paused, so no guest code runs afterwards and the counter and
	// the whole register block can be compared for equality.
	EXPECT_EQ(0U, machine->LoadState(Framework::PathToUtf8(path).c_str()));
	EXPECT_EQ(CVirtualMachine::PAUSED, machine->GetStatus());
	EXPECT_EQ(savedCounter, counterValue());
	EXPECT_EQ(0, memcmp(ee.data(), &machine->GetEeContext().state, sizeof(MIPSCPUSTATE)));

	// Loaded while running, the machine goes on from the loaded state.
	machine->Resume();
	// The counter may have moved on since Resume; the load puts it back to the saved value, and
	// the loop below waits for it to rise above that again.
	EXPECT_EQ(0U, machine->LoadState(Framework::PathToUtf8(path).c_str()));
	EXPECT_EQ(CVirtualMachine::RUNNING, machine->GetStatus());
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while(counterValue() <= savedCounter && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_GT(counterValue(), savedCounter);

	// The machine is paused before its handler is destroyed, and the handler goes before the
	// machine itself.
	machine->Pause();
	machine->DestroyGSHandler();
	machine->Destroy();
	testing::internal::GetCapturedStdout();
}

namespace
{
	// The IOP with a kernel that answers every SYSCALL by going back to the
	// idle stub at 0x120 (ADDIU v0, r0, 0x668; SYSCALL; JR RA; NOP), the PC
	// on it.
	std::shared_ptr<IopTestSupport::CFakeIopBios> AttachIdleKernel(CPS2VM& machine)
	{
		Iop::CSubSystem& iop = machine.GetIop();
		auto bios = std::make_shared<IopTestSupport::CFakeIopBios>(iop);
		// The SYSCALL raises an exception on each run through the stub, so the fake kernel's
		// exception count tells how often the IOP came by.
		const uint32_t stub[] = {0x24020668, 0x0000000C, 0x03E00008, 0};
		memcpy(iop.m_ram + 0x120, stub, sizeof(stub));
		MIPSCPUSTATE& state = iop.m_cpu.state;
		state.pc = 0x120;
		// Holds a reference into the machine's IOP state, so this kernel must not handle an
		// exception after the machine is gone.
		bios->onException = [&state]()
		{
			state.pc = 0x120;
			// The request counts as handled once this is cleared; setting the PC alone would leave
			// the exception pending.
			state.hasException = 0;
		};
		iop.SetBios(bios);
		// The EE waits in its kernel's idle loop meanwhile.
		machine.GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
		return bios;
	}
}

TEST_F(SaveStateTest, IopKernelMembersFollowTheIopsAndAreChecked)
{
	// The kernel is attached before the save, so that its member goes into the archive.
	auto bios = AttachIdleKernel(*m_machine);
	bios->memberName = "iop_fake/kernel";
	bios->stateWord = 0x12345678;
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));
	std::vector<std::string> names;
	for(const LOCAL_MEMBER& member : ReadLocalHeaders(TestSupport::ReadFile(path)))
	{
		names.push_back(member.name);
	}
	auto iop = std::find(names.begin(), names.end(), "iop_cpu");
	// Checked first because std::prev and the range below need a real position.
	ASSERT_NE(names.end(), iop);
	EXPECT_EQ("micromem1", *std::prev(iop));
	EXPECT_EQ((std::vector<std::string>{"iop_cpu", "iop_ram", "iop_scratch", "iop_fake/kernel", "gs/ram"}),
	          std::vector<std::string>(iop, iop + 5));

	// Cleared so that the expected value can have come only from the archive.
	bios->stateWord = 0;
	ASSERT_EQ(0U, Load(path));
	EXPECT_EQ(0x12345678U, bios->stateWord);

	// Without the kernel's member the archive is refused before anything
	// changes.
	auto bad = m_folder.Path() / "bad.zip";
	TestSupport::WriteFile(bad, RenameMember(TestSupport::ReadFile(path), "iop_fake/kernel"));
	FillMachine(*m_machine, *m_gs, 2);
	// Neither the saved word nor 0, so a load that wrote the kernel's state or reset it would
	// show. SameMachine doesn't look at this word, which is why it has its own check.
	bios->stateWord = 7;
	MACHINE_SNAPSHOT before = Snapshot(*m_machine, *m_gs);
	EXPECT_EQ(1U, Load(bad));
	EXPECT_TRUE(SameMachine(before, Snapshot(*m_machine, *m_gs)));
	EXPECT_EQ(7U, bios->stateWord);
}

TEST_F(SaveStateTest, LoadClearsTheIopBlocksAndKeepsItsDeviceRegisters)
{
	auto bios = AttachIdleKernel(*m_machine);
	Iop::CSubSystem& iop = m_machine->GetIop();
	m_machine->Resume();
	m_machine->RunPass();
	// One pass reaches the SYSCALL once, so a second exception after the load must come from code
	// run after it.
	ASSERT_EQ(1, bios->exceptions);
	ASSERT_NE(0U, iop.m_executor.GetBlockCount());

	// Registers of the INTC, the counters, the DMA controller and the sound
	// cores: not in the archive.
	struct REGISTER
	{
		uint32_t address;
		uint32_t saved;
		uint32_t loadedOver;
	};
	// The second column is written before the save and the third after it. A load must leave the
	// third in place: finding the second would mean that the registers had been restored, and
	// finding neither that they had been reset.
	const REGISTER registers[] = {
	    {0x1F801074, 0x00000010, 0x00000030}, // INTC mask, lines 0-31
	    {0x1F80107C, 0x00000100, 0x00000001}, // INTC mask, lines 32-63
	    {0x1F801104, 0x00000058, 0x00000048}, // counter 0 mode
	    {0x1F801108, 100, 50},                // counter 0 target
	    {0x1F801124, 0x00000001, 0x00000000}, // counter 2 mode
	    {0x1F8010F0, 0x07654321, 0x01234567}, // DPCR
	    {0x1F8010C0, 0x00001000, 0x00002000}, // channel 4 MADR
	    {0x1F90033C, 5, 7},                   // reverb work end
	    {0x1F801DA6, 0x1234, 0x0100},         // BUFFER_ADDR
	};
	for(const auto& reg : registers)
	{
		iop.WriteIoRegister(reg.address, reg.saved);
	}
	iop.m_intc.AssertLine(4);
	iop.m_ram[0x10000] = 0xAB;
	// Sound RAM belongs to the parts that aren't saved, whereas the IOP RAM byte above it is in
	// the archive; the two are expected to come out differently.
	iop.m_spuRam[0x10000] = 0xCD;
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));

	for(const auto& reg : registers)
	{
		iop.WriteIoRegister(reg.address, reg.loadedOver);
	}
	iop.m_intc.SetStatus(1ULL << 36);
	iop.m_ram[0x10000] = 0;
	iop.m_spuRam[0x10000] = 0xEF;
	// Moves the PC off the stub, so finding 0x120 again proves that the IOP's processor state was
	// loaded.
	iop.m_cpu.state.pc = 0x4000;
	ASSERT_EQ(0U, Load(path));

	EXPECT_EQ(0U, iop.m_executor.GetBlockCount());
	EXPECT_EQ(0x120U, iop.m_cpu.state.pc);
	EXPECT_EQ(0xAB, iop.m_ram[0x10000]);
	for(const auto& reg : registers)
	{
		EXPECT_EQ(reg.loadedOver, iop.ReadIoRegister(reg.address)) << std::hex << reg.address;
	}
	EXPECT_EQ(1ULL << 36, iop.m_intc.GetStatus());
	EXPECT_EQ(0xEF, iop.m_spuRam[0x10000]);

	// The IOP goes on from the restored PC with new blocks.
	m_machine->RunPass();
	// Reaching the stub's SYSCALL again takes both the restored PC and the restored RAM, compiled
	// afresh as the cache was empty.
	EXPECT_EQ(2, bios->exceptions);
	EXPECT_NE(0U, iop.m_executor.GetBlockCount());
}

namespace
{
	uint32_t IopWord(CPS2VM& machine, uint32_t address)
	{
		uint32_t value = 0;
		memcpy(&value, machine.GetIop().m_ram + address, 4);
		return value;
	}

	std::vector<uint32_t> IopLog(CPS2VM& machine)
	{
		std::vector<uint32_t> log;
		// The count comes from guest memory, so it is capped at 16 entries to keep a wild value
		// from reading far past the log.
		uint32_t count = std::min<uint32_t>(IopWord(machine, g_iopWaiters_logCount), 16);
		for(uint32_t i = 0; i < count; i++)
		{
			log.push_back(IopWord(machine, g_iopWaiters_log + 4 * i));
		}
		return log;
	}

	bool RunPassesUntil(CPS2VM& machine, const std::function<bool()>& done, unsigned int maxPasses = 5000)
	{
		// The condition is tested before each pass, so none is run if it already holds. The pass
		// limit turns a guest that never gets there into a false result instead of an endless
		// loop.
		for(unsigned int pass = 0; pass < maxPasses && !done(); pass++)
		{
			machine.RunPass();
		}
		return done();
	}
}

// The IOP kernel keeps its threads and semaphores in IOP RAM: a state saved
// while two threads wait on a semaphore, loaded into a reset machine, lets
// both finish once their signals come.
TEST_F(SaveStateTest, WaitingIopThreadsFinishAfterALoad)
{
	CPS2VM& machine = *m_machine;
	Iop::CSubSystem& iop = machine.GetIop();
	CIopBios& bios = machine.GetIopOs();
	// Makes sure that the kernel inspected through bios is the one the IOP really runs on.
	ASSERT_EQ(&bios, iop.GetBios().get());
	memcpy(iop.m_ram + g_iopWaiters_ADDRESS, g_iopWaiters, sizeof(g_iopWaiters));
	uint32_t main = bios.CreateThread(g_iopWaiters_iopMain, 5, 0x800);
	bios.StartThread(main);
	bios.Reschedule();
	// Keeps the EE idle, so that the passes serve the IOP's threads alone.
	machine.GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
	machine.Resume();
	// The first log entry marks the moment to save; the two checks after it confirm that threads 2
	// and 3 are then waiting.
	ASSERT_TRUE(RunPassesUntil(machine, [&]() { return IopWord(machine, g_iopWaiters_logCount) != 0; }));
	for(uint32_t waiter : {2U, 3U})
	{
		ASSERT_NE(nullptr, bios.GetThread(waiter));
		EXPECT_EQ(CIopBios::THREAD_STATUS_WAITING, bios.GetThread(waiter)->status) << waiter;
	}
	auto path = m_folder.Path() / "state.zip";
	ASSERT_EQ(0U, Save(path));

	machine.Reset();
	// After the reset neither the threads nor the log exist, so whatever is found after the load
	// came out of the archive's IOP RAM.
	ASSERT_EQ(nullptr, bios.GetThread(2));
	ASSERT_EQ(0U, IopWord(machine, g_iopWaiters_logCount));
	ASSERT_EQ(0U, Load(path));
	EXPECT_EQ(CIopBios::THREAD_STATUS_WAITING, bios.GetThread(3)->status);
	// The flag is set from outside after the load. The saved state holds it unset, so the waiters
	// can't have been released before the save.
	uint32_t go = 1;
	memcpy(iop.m_ram + g_iopWaiters_go, &go, 4);
	machine.Resume();
	ASSERT_TRUE(RunPassesUntil(machine, [&]() { return IopWord(machine, g_iopWaiters_done) != 0; }));
	// 'M' was logged before the save and returns with IOP RAM; the other entries are added behind
	// it by the threads that went on after the load.
	EXPECT_EQ((std::vector<uint32_t>{'M', 'A', 'B', 'E'}), IopLog(machine));
	EXPECT_EQ(nullptr, bios.GetThread(2));
	EXPECT_EQ(nullptr, bios.GetThread(3));
}

// A load starts the IPU afresh, as a reset does: its waiting command is
// abandoned before memory changes, and the transfer it fed stops.
TEST_F(SaveStateTest, LoadAbandonsTheIpuCommand)
{
	auto path = m_folder.Path() / "ipu.st";
	// Saved before the IPU is given anything to do, so the archive describes a machine with no
	// command or transfer under way.
	ASSERT_EQ(0U, Save(path));
	CMemoryMap& map = *m_machine->GetEeContext().memoryMap;
	// 64 quadwords are 1024 bytes, one macroblock of 16 by 16 pixels at 4 bytes each. The next
	// write sets the start bit 0x100, so the channel waits for output that the command can't
	// produce yet.
	map.SetWord(0x1000B020, 64);
	map.SetWord(0x1000B000, 0x100);
	// CSC waits for the 384 bytes of its macroblock; 16 are there.
	for(uint32_t i = 0; i < 4; i++)
	{
		map.SetWord(0x10007010 + i * 4, 0x80808080);
	}
	map.SetWord(0x10002000, 0x70000001);
	// Bit 31 of the control register is the busy flag. It has to be set here, or there would be no
	// waiting command for the load to abandon.
	EXPECT_EQ(0x80000000U, map.GetWord(0x10002010) & 0x80000000U);
	ASSERT_EQ(0U, Load(path));
	EXPECT_EQ(0U, map.GetWord(0x10002010));
	// Zero here means that the 16 bytes sent before the load have left the input FIFO too.
	EXPECT_EQ(0U, map.GetWord(0x10002020));
	EXPECT_EQ(0U, map.GetWord(0x1000B000) & 0x100);
	// What the loaded program sends stays in the FIFO for its own command.
	for(uint32_t i = 0; i < 4; i++)
	{
		map.SetWord(0x10007010 + i * 4, 0x80808080);
	}
	// Gives a command that had survived the load time to take the new data, which would make the
	// check below fail.
	std::this_thread::sleep_for(std::chrono::milliseconds(5));
	// Bits 8 to 11 count the quadwords in the input FIFO. Four words of 4 bytes make one quadword,
	// hence 0x100.
	EXPECT_EQ(0x100U, map.GetWord(0x10002020));
}
