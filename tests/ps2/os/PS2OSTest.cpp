/*
 * Boots a small MIPS ELF on a PS2 virtual machine and checks what the operating system layer
 * leaves in BIOS memory, EE RAM and CPU state. The fixture writes the image to a temporary folder,
 * and Boot passes it to BootFromFile, turning a failure into text and keeping the console output
 * in m_output; the text "(no exception)" stands for success. The tests then compare kernel
 * routines word by word and exercise the loader's checks, the patch file and the system call
 * entry. The priority list is tested over a plain vector first. The scheduling fixture then lays
 * the same class over EE RAM, so test and kernel work on one set of nodes.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PathUtils.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "framework/ELF.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineTestSupport.h"
#include "g_vblankCounter.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t BIOS = 0x1FC00000;

	// Members are built in declaration order: the folder first, since m_currentDirectory takes its
	// path, then the machine, then m_os, which refers to an object obtained from the machine.
	// Destruction runs the other way, so the machine goes while the folder is still there.
	class PS2OSTest : public ::testing::Test
	{
	protected:
		PS2OSTest()
		    : m_currentDirectory(m_folder.Path())
		    , m_machine(MakeMachine())
		    , m_os(m_machine->GetOs())
		{
		}

		// Gives a fresh copy on each call, so a test can damage its image without touching the
		// shared array.
		std::vector<uint8_t> Executable() const
		{
			return std::vector<uint8_t>(g_vblankCounter, g_vblankCounter + g_vblankCounter_SIZE);
		}

		std::string WriteExecutable(const std::vector<uint8_t>& image, const char* name = "counter.elf")
		{
			auto path = m_folder.Path() / name;
			WriteBytes(path, image.data(), image.size());
			return Framework::PathToUtf8(path);
		}

		// The boot's failure text, with its console output dropped.
		std::string Boot(const std::vector<uint8_t>& image, const char* name = "counter.elf")
		{
			std::string path = WriteExecutable(image, name);
			// RuntimeErrorOf hands a failure back as a string, so the capture is ended after a
			// failed boot too. m_output is replaced each time and holds the text of the latest
			// boot only.
			testing::internal::CaptureStdout();
			std::string error = TestSupport::RuntimeErrorOf([&]() { m_os.BootFromFile(path.c_str()); });
			m_output = testing::internal::GetCapturedStdout();
			return error;
		}

		uint32_t BiosWord(uint32_t address) const
		{
			// GetBios() points at the first BIOS byte, so the CPU address becomes an offset:
			// 0x1FC03100 gives 0x3100. An address below BIOS would wrap to a huge offset.
			return ReadWord(m_machine->GetBios(), address - BIOS);
		}

		std::vector<uint32_t> BiosWords(uint32_t address, size_t count) const
		{
			std::vector<uint32_t> words;
			for(size_t i = 0; i < count; i++)
			{
				words.push_back(BiosWord(address + static_cast<uint32_t>(4 * i)));
			}
			return words;
		}

		TestSupport::CTempDirectory m_folder;
		CCurrentDirectory m_currentDirectory;
		std::unique_ptr<CPS2VM> m_machine;
		CPS2OS& m_os;
		std::string m_output;
	};

	// Branch targets inside a routine, by word index: each BEQ, BNE and
	// BGEZ must land on the instruction the routine's comments name.
	std::vector<std::pair<size_t, size_t>> BranchTargets(const std::vector<uint32_t>& words)
	{
		std::vector<std::pair<size_t, size_t>> targets;
		for(size_t i = 0; i < words.size(); i++)
		{
			uint32_t opcode = words[i] >> 26;
			// The major opcode is the top six bits: 4 is BEQ and 5 is BNE. Opcode 1 is a family
			// told apart by bits 16 to 20, where 1 is BGEZ. Other branches and jumps are passed
			// over, and a data word with a matching pattern would be counted, so callers should
			// pass code only.
			bool isBranch = opcode == 4 || opcode == 5 || (opcode == 1 && ((words[i] >> 16) & 0x1F) == 1);
			if(isBranch)
			{
				// The offset is signed and counts words from the delay slot, hence the extra 1.
				// For 0x1000FFFD at index 2 it is -3, which gives 2 + 1 - 3 = 0. The target is not
				// checked against the number of words passed in.
				auto offset = static_cast<int16_t>(words[i] & 0xFFFF);
				targets.emplace_back(i, static_cast<size_t>(static_cast<int64_t>(i) + 1 + offset));
			}
		}
		return targets;
	}
}

TEST_F(PS2OSTest, KernelWordsAfterALoad)
{
	ASSERT_EQ("(no exception)", Boot(Executable()));

	EXPECT_EQ(0x1DU, BiosWord(0x1FC00004));
	// Puts 0x666 in v1, issues SYSCALL and branches back, with a NOP in the delay slot.
	// SystemCallEntry checks that this number is accepted without any output.
	EXPECT_EQ((std::vector<uint32_t>{0x24030666, 0x0000000C, 0x1000FFFD, 0x00000000}), BiosWords(0x1FC03100, 4));
	EXPECT_EQ((std::vector<uint32_t>{0x24030023, 0x0000000C}), BiosWords(0x1FC03000, 2));
	// The idle loop's branch goes back to its start.
	EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{2, 0}}), BranchTargets(BiosWords(0x1FC03100, 4)));

	// The dispatcher for custom system calls saves ra, loads a handler address from 0x80010000 + 4
	// * v1, masks it with 0x1FFFFFFF, calls it and ends with ERET. For v1 = 0x20 the entry is at
	// 0x80010080, which is the RAM word 0x10080 that SystemCallEntry fills.
	EXPECT_EQ(
	    (std::vector<uint32_t>{0x27BDFFF0, 0xFFBF0000, 0x00034080, 0x3C098001, 0x01094021, 0x8D080000, 0x3C091FFF,
	                           0x3529FFFF, 0x01094024, 0x0100F809, 0x00000000, 0xDFBF0000, 0x27BD0010, 0x42000018}),
	    BiosWords(0x1FC00100, 14));
}

TEST_F(PS2OSTest, InterruptEntrySavesDispatchesAndRestores)
{
	ASSERT_EQ("(no exception)", Boot(Executable()));
	auto words = BiosWords(0x1FC00200, 111);
	// k0 drops by 0x204: 32 registers of 16 bytes take 0x200 and EPC takes the last 4. k0 itself
	// is stored after the drop, so reloading it with the other registers yields the lowered value
	// again, and word 109 can add 0x204 back.
	EXPECT_EQ(0x275AFDFCU, words[0]);
	for(uint32_t reg = 0; reg < 32; reg++)
	{
		// sq rn, 16n(k0) and lq rn, 16n(k0)
		EXPECT_EQ(0x7F400000 | (reg << 16) | (reg * 16), words[1 + reg]) << reg;
		EXPECT_EQ(0x7B400000 | (reg << 16) | (reg * 16), words[77 + reg]) << reg;
	}
	// EPC saved at 0x200(k0) and put back before the restore.
	EXPECT_EQ((std::vector<uint32_t>{0x40087000, 0xAF480200, 0x0340E821}),
	          std::vector<uint32_t>(words.begin() + 33, words.begin() + 36));
	EXPECT_EQ((std::vector<uint32_t>{0x8F480200, 0x40887000}),
	          std::vector<uint32_t>(words.begin() + 75, words.begin() + 77));
	EXPECT_EQ((std::vector<uint32_t>{0x275A0204, 0x42000018}), std::vector<uint32_t>(words.begin() + 109, words.end()));
	// Lines 1, 2, 3 and 11 tested in turn; each test skips to the next.
	EXPECT_EQ(0x32080002U, words[44]);
	EXPECT_EQ(0x32080004U, words[51]);
	EXPECT_EQ(0x32080008U, words[59]);
	EXPECT_EQ(0x32080800U, words[67]);
	// The last test skips to word 75, where EPC is reloaded, so an entry with none of these lines
	// pending still restores what it saved.
	EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{45, 51}, {52, 59}, {60, 67}, {68, 75}}), BranchTargets(words));
	// The line number handed to the INTC dispatcher.
	EXPECT_EQ(0x24040002U, words[56]);
	EXPECT_EQ(0x24040003U, words[64]);
	EXPECT_EQ(0x2404000BU, words[72]);
	// Nothing is written between the entry and the DMAC dispatcher.
	for(uint32_t address = 0x1FC00200 + 111 * 4; address < 0x1FC01000; address += 4)
	{
		// The range starts at 0x1FC003BC, just past the ERET. ASSERT ends the test at the first
		// stray word, where EXPECT could report hundreds.
		ASSERT_EQ(0U, BiosWord(address)) << std::hex << address;
	}
}

TEST_F(PS2OSTest, HandlerDispatchersScanTheirTables)
{
	ASSERT_EQ("(no exception)", Boot(Executable()));
	// The routine is 55 words long. The 56th is read as well and must be zero, which shows that
	// nothing follows the delay slot of the final JR ra.
	auto dmac = BiosWords(0x1FC01000, 56);
	EXPECT_EQ(0x27BDFFE0U, dmac[0]);
	// t0 = 0x8000C000 + 20 * s2, with the three-operand multiply.
	EXPECT_EQ((std::vector<uint32_t>{0x24080014, 0x01124019, 0x3C098000, 0x3529C000, 0x01094021}),
	          std::vector<uint32_t>(dmac.begin() + 24, dmac.begin() + 29));
	EXPECT_EQ((std::vector<uint32_t>{0x03E00008, 0x00000000, 0x00000000}),
	          std::vector<uint32_t>(dmac.begin() + 53, dmac.end()));
	// Skip the channel, skip a record (twice), next record, next channel.
	EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{18, 45}, {30, 41}, {33, 41}, {43, 24}, {46, 15}}),
	          BranchTargets(std::vector<uint32_t>(dmac.begin(), dmac.begin() + 55)));

	// The INTC dispatcher walks 20-byte records at 0x8000A000, indexed by s0. It has one loop
	// where the DMAC dispatcher has two, because the interrupt entry hands it a single line number
	// in a0.
	auto intc = BiosWords(0x1FC02000, 38);
	EXPECT_EQ(0x27BDFFE8U, intc[0]);
	EXPECT_EQ((std::vector<uint32_t>{0x24080014, 0x01104019, 0x3C098000, 0x3529A000, 0x01094021}),
	          std::vector<uint32_t>(intc.begin() + 11, intc.begin() + 16));
	EXPECT_EQ((std::vector<uint32_t>{0x03E00008, 0x00000000, 0x00000000}),
	          std::vector<uint32_t>(intc.begin() + 35, intc.end()));
	// Words 17 and 20 skip a record by going to word 27, and word 29 goes back to word 11, where
	// the next record's address is computed.
	EXPECT_EQ((std::vector<std::pair<size_t, size_t>>{{17, 27}, {20, 27}, {29, 11}}),
	          BranchTargets(std::vector<uint32_t>(intc.begin(), intc.begin() + 37)));
}

TEST_F(PS2OSTest, KernelCodeIsInPlaceAfterEveryReset)
{
	// Before any load: a state loaded now must not run zeroed memory.
	EXPECT_EQ((std::vector<uint32_t>{0x24030666, 0x0000000C, 0x1000FFFD, 0x00000000}), BiosWords(0x1FC03100, 4));
	EXPECT_EQ(0x1DU, BiosWord(0x1FC00004));
	// Clears the low byte of the idle loop's first word, 0x66 in little-endian order. The checks
	// below hold only if Reset writes the kernel code again.
	m_machine->GetBios()[0x3100] = 0;
	m_machine->Reset();
	EXPECT_EQ(0x24030666U, BiosWord(0x1FC03100));
	EXPECT_EQ(0x275AFDFCU, BiosWord(0x1FC00200));
}

TEST_F(PS2OSTest, LoadCopiesSegmentsAndSetsUpThreadZero)
{
	uint8_t* ram = m_machine->GetRam();
	// Beyond the segment's file bytes (its size is 0x60): left as it was.
	WriteWord(ram, 0x00100060, 0x12345678);
	ASSERT_EQ("(no exception)", Boot(Executable(), "counter.elf"));

	const CELF* elf = m_os.GetElf();
	ASSERT_NE(nullptr, elf);
	const ELFPROGRAMHEADER* program = elf->GetProgram(0);
	ASSERT_EQ(0x60U, program->p_filesz);
	EXPECT_EQ(0, memcmp(ram + 0x00100000, g_vblankCounter + program->p_offset, program->p_filesz));
	// The marker was stored before the boot, so this also shows that loading neither clears RAM
	// nor copies past p_filesz.
	EXPECT_EQ(0x12345678U, ReadWord(ram, 0x00100060));
	EXPECT_EQ(0x00100000U, m_machine->GetEeContext().state.pc);

	// A thread record is twelve words, or 48 bytes. Word 5 is the address of the idle loop, the
	// code checked at 0x1FC03100 in the tests above.
	const uint32_t thread0[12] = {1, 4, 0, 0, 0, 0x1FC03100, 0, 0, 0, 0, 0, 0};
	for(uint32_t i = 0; i < 12; i++)
	{
		EXPECT_EQ(thread0[i], ReadWord(ram, 0x11000 + 4 * i)) << "word " << i;
	}
	// The interrupt entry's save area grows down from k0.
	const MIPSQWORD& k0 = m_machine->GetEeContext().state.gpr[26];
	// The first interrupt frame therefore begins at 0x80030000 - 0x204 = 0x8002FDFC.
	EXPECT_EQ(0x80030000U, k0.w[0]);
	// The upper half is the sign extension of bit 31, the form in which this CPU keeps 32-bit
	// values in its wider registers.
	EXPECT_EQ(0xFFFFFFFFU, k0.w[1]);

	EXPECT_EQ("counter.elf", m_os.GetExecutableName());
	EXPECT_NE(std::string::npos, m_output.find("PS2OS: Loaded 'counter.elf' executable file.\r\n"));
	EXPECT_NE(std::string::npos,
	          m_output.find("CMIPSAnalysis: Found 0 subroutines in the range [0x00100000, 0x00100060].\r\n"));
}

TEST_F(PS2OSTest, ExecutableNameIsTheLastElementOfThePath)
{
	// The folder name holds a space and the file name has no .elf ending, so the name must be cut
	// at the path separator and nowhere else.
	std::filesystem::create_directories(m_folder.Path() / "sub dir");
	ASSERT_EQ("(no exception)", Boot(Executable(), "sub dir/SLUS_123.45"));
	EXPECT_EQ("SLUS_123.45", m_os.GetExecutableName());
}

TEST_F(PS2OSTest, SignalsAroundALoad)
{
	std::vector<std::string> events;
	// The handlers hold a reference to events. The scoped connections are declared after it, so
	// they disconnect before it is destroyed.
	boost::signals2::scoped_connection change =
	    m_os.OnExecutableChange.connect([&]() { events.push_back("change " + m_os.GetExecutableName()); });
	boost::signals2::scoped_connection unloading =
	    m_os.OnExecutableUnloading.connect([&]() { events.push_back("unloading " + m_os.GetExecutableName()); });
	ASSERT_EQ("(no exception)", Boot(Executable(), "first.elf"));
	ASSERT_EQ("(no exception)", Boot(Executable(), "second.elf"));
	m_machine->Reset();
	// The unloading signal must fire while the old name can still be read, and before the change
	// signal of the next executable. The first boot has nothing to unload, and Reset unloads
	// without announcing a change.
	EXPECT_EQ((std::vector<std::string>{"change first.elf", "unloading first.elf", "change second.elf",
	                                    "unloading second.elf"}),
	          events);
	EXPECT_EQ(nullptr, m_os.GetElf());
}

TEST_F(PS2OSTest, FailedChecksLeaveThePreviousExecutable)
{
	ASSERT_EQ("(no exception)", Boot(Executable(), "good.elf"));
	// Kept to compare addresses: the same pointer after a failed boot means the loaded ELF object
	// was not replaced.
	const CELF* loaded = m_os.GetElf();
	uint8_t* ram = m_machine->GetRam();
	std::vector<uint8_t> ramBefore(ram + 0x00100000, ram + 0x00100100);
	uint32_t pcBefore = m_machine->GetEeContext().state.pc;
	int signals = 0;
	// Scoped: the machine unloads good.elf when the fixture goes, after
	// this frame and its counter are gone.
	boost::signals2::scoped_connection change = m_os.OnExecutableChange.connect([&]() { signals++; });
	boost::signals2::scoped_connection unloading = m_os.OnExecutableUnloading.connect([&]() { signals++; });

	auto withField = [&](size_t offset, uint32_t value, size_t width)
	{
		auto image = Executable();
		// Copies the low bytes of value, which relies on a little-endian host: the value 3 with
		// width 2 is stored as 03 00.
		memcpy(image.data() + offset, &value, width);
		return image;
	};
	auto truncated = [&](size_t size)
	{
		auto image = Executable();
		image.resize(size);
		return image;
	};
	uint32_t segmentOffset = m_os.GetElf()->GetProgram(0)->p_offset;
	// The header of a 32-bit ELF is 52 bytes long, and this image has its program header table
	// right after it.
	const size_t program0 = 52;
	// Longer than an ELF header, so the missing magic number has to be what rejects it, not the
	// size.
	std::string text = "<Patches>This is not an executable at all, just some text that is long enough.</Patches>";

	// Several rows sit on an edge. A size of 40 cuts the 52-byte header, and 52 + 16 cuts the
	// first program header. An offset of 0xFFFFFFF0 plus 0x60 bytes wraps to 0x50 in 32 bits, so a
	// sum of that width would miss it. The address 0x01FFFFF0 lies in RAM, but its segment would
	// end at 0x02000050, past the 32 MB. 0x80100000 shows that segment addresses are not
	// translated from the kernel segment before the check.
	const std::pair<std::vector<uint8_t>, const char*> cases[] = {
	    // An x86 executable.
	    {withField(offsetof(ELFHEADER, e_machine), 3, 2), "Invalid target CPU. Must be MIPS."},
	    {std::vector<uint8_t>(g_vblankCounter_object, g_vblankCounter_object + g_vblankCounter_object_SIZE),
	     "Not an executable ELF file."},
	    {withField(offsetof(ELFHEADER, e_type), 3, 2), "Not an executable ELF file."},
	    {std::vector<uint8_t>(text.begin(), text.end()), "This file isn't a valid ELF file."},
	    {withField(4, 2, 1), "This ELF file format is not supported. Only 32-bits LSB ordered ELFs are supported."},
	    {truncated(40), "This file isn't a valid ELF file."},
	    {truncated(program0 + 16), "This file isn't a valid ELF file."},
	    // Cut inside the segment's bytes: its section table goes too.
	    {truncated(segmentOffset + 0x20), "This file isn't a valid ELF file."},
	    {withField(program0 + offsetof(ELFPROGRAMHEADER, p_offset), 0xFFFFFFF0, 4),
	     "This file isn't a valid ELF file."},
	    {withField(program0 + offsetof(ELFPROGRAMHEADER, p_filesz), 0x10000, 4), "This file isn't a valid ELF file."},
	    {withField(program0 + offsetof(ELFPROGRAMHEADER, p_vaddr), 0x01FFFFF0, 4),
	     "Executable segment lies outside of EE RAM."},
	    {withField(program0 + offsetof(ELFPROGRAMHEADER, p_vaddr), 0x80100000, 4),
	     "Executable segment lies outside of EE RAM."},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(entry.second, Boot(entry.first, "bad.elf"));
		// Checked after each bad image, because the same good.elf has to survive the whole series
		// and not just one failure.
		EXPECT_EQ(loaded, m_os.GetElf());
		EXPECT_EQ("good.elf", m_os.GetExecutableName());
		EXPECT_EQ(ramBefore, std::vector<uint8_t>(ram + 0x00100000, ram + 0x00100100));
		EXPECT_EQ(pcBefore, m_machine->GetEeContext().state.pc);
	}
	// No signal at all means the checks run before the old executable is unloaded. Unloading first
	// and failing later would raise the count.
	EXPECT_EQ(0, signals);
	std::string missing = Framework::PathToUtf8(m_folder.Path() / "missing.elf");
	EXPECT_EQ("Invalid file handle.", TestSupport::RuntimeErrorOf([&]() { m_os.BootFromFile(missing.c_str()); }));
	EXPECT_EQ(loaded, m_os.GetElf());
}

TEST_F(PS2OSTest, SegmentsWithoutFileBytesMayLieAnywhere)
{
	auto image = Executable();
	// A second program header is made from the first with no file bytes
	// and an address outside of RAM: the section headers take its place.
	ELFHEADER header;
	memcpy(&header, image.data(), sizeof(header));
	// Zero initialisation gives p_filesz = 0, the property under test. The address set below would
	// fail the RAM check if the segment had any bytes.
	ELFPROGRAMHEADER empty = {};
	empty.p_type = 4;
	empty.p_vaddr = 0xFFFF0000;
	// The two-entry table goes at the end of the file, so nothing already in the image has to
	// move. The first entry is copied unchanged, and e_phoff and e_phnum are then pointed at the
	// new table.
	size_t tableOffset = image.size();
	image.resize(image.size() + 2 * sizeof(ELFPROGRAMHEADER));
	memcpy(image.data() + tableOffset, image.data() + header.e_phoff, sizeof(ELFPROGRAMHEADER));
	memcpy(image.data() + tableOffset + sizeof(ELFPROGRAMHEADER), &empty, sizeof(empty));
	header.e_phoff = static_cast<uint32_t>(tableOffset);
	header.e_phnum = 2;
	memcpy(image.data(), &header, sizeof(header));
	ASSERT_EQ("(no exception)", Boot(image));
	EXPECT_EQ(0x3C081000U, ReadWord(m_machine->GetRam(), 0x00100000));
	// The reported range still covers the first segment alone; counting the empty one would
	// stretch it up to 0xFFFF0000.
	EXPECT_NE(std::string::npos, m_output.find("in the range [0x00100000, 0x00100060]"));
}

TEST_F(PS2OSTest, PatchesOfTheFirstMatchingExecutable)
{
	TestSupport::WriteFile(m_folder.Path() / "patches.xml", "<Patches>\r\n"
	                                                        "\t<Executable Name=\"other.elf\">\r\n"
	                                                        "\t\t<Patch Address=\"200000\" Value=\"11111111\" />\r\n"
	                                                        "\t</Executable>\r\n"
	                                                        "\t<Executable Name=\"game.elf\">\r\n"
	                                                        "\t\t<Patch Address=\"200000\" Value=\"DEADBEEF\" />\r\n"
	                                                        "\t\t<Patch Address=\"200004\" Value=\"zz\" />\r\n"
	                                                        "\t\t<Patch Address=\"qq\" Value=\"1\" />\r\n"
	                                                        "\t\t<Patch Address=\"200008\" />\r\n"
	                                                        "\t\t<Patch Value=\"2\" />\r\n"
	                                                        "\t\t<Patch Address=\"1FFFFFD\" Value=\"3\" />\r\n"
	                                                        "\t\t<Patch Address=\"80200010\" Value=\"4\" />\r\n"
	                                                        "\t\t<Patch Address=\"1fffffc\" Value=\"cafe\" />\r\n"
	                                                        "\t\t<Patch Address=\"20000C\" Value=\"7g\" />\r\n"
	                                                        "\t</Executable>\r\n"
	                                                        "\t<Executable Name=\"game.elf\">\r\n"
	                                                        "\t\t<Patch Address=\"200010\" Value=\"22222222\" />\r\n"
	                                                        "\t</Executable>\r\n"
	                                                        "\t<Executable Name=\"GAME.ELF\">\r\n"
	                                                        "\t\t<Patch Address=\"200014\" Value=\"33333333\" />\r\n"
	                                                        "\t</Executable>\r\n"
	                                                        "</Patches>\r\n");
	ASSERT_EQ("(no exception)", Boot(Executable(), "game.elf"));
	const uint8_t* ram = m_machine->GetRam();
	// The first matching block applies three patches: this one, 0x1FFFFFC and 0x20000C. Entries
	// with a missing attribute or no leading hex digit are dropped and not counted. So is
	// 0x1FFFFFD, whose word would end at 0x2000001, one byte past RAM.
	EXPECT_EQ(0xDEADBEEFU, ReadWord(ram, 0x200000));
	EXPECT_EQ(0U, ReadWord(ram, 0x200004));
	EXPECT_EQ(0U, ReadWord(ram, 0x200008));
	// "%x" reads the digits it can.
	EXPECT_EQ(7U, ReadWord(ram, 0x20000C));
	// Covers two cases at once: the second game.elf block is ignored, and the address 80200010 is
	// not translated down to 0x200010.
	EXPECT_EQ(0U, ReadWord(ram, 0x200010));
	// Stays zero because names are compared with case, so GAME.ELF does not match game.elf.
	EXPECT_EQ(0U, ReadWord(ram, 0x200014));
	EXPECT_EQ(0xCAFEU, ReadWord(ram, 0x1FFFFFC));
	EXPECT_NE(std::string::npos, m_output.find("PS2OS: Applied 3 patch(es).\r\n"));
}

TEST_F(PS2OSTest, PatchesWithoutAMatchOrAFilePrintNothing)
{
	const std::pair<const char*, const char*> files[] = {
	    {"none", nullptr},
	    {"other executable", "<Patches><Executable Name=\"other.elf\"><Patch Address=\"200000\" Value=\"1\" />"
	                         "</Executable></Patches>"},
	    {"broken XML", "<Patches><Executable Name=\"game.elf\"><Patch Address=\"200000\" Value=\"1\" /><<"},
	    {"other root", "<Other><Executable Name=\"game.elf\"><Patch Address=\"200000\" Value=\"1\" />"
	                   "</Executable></Other>"},
	};
	for(const auto& file : files)
	{
		std::error_code error;
		// The error_code overload keeps the first round from throwing when there is no file to
		// remove yet.
		std::filesystem::remove(m_folder.Path() / "patches.xml", error);
		if(file.second != nullptr)
		{
			TestSupport::WriteFile(m_folder.Path() / "patches.xml", file.second);
		}
		ASSERT_EQ("(no exception)", Boot(Executable(), "game.elf")) << file.first;
		EXPECT_EQ(std::string::npos, m_output.find("patch(es)")) << file.first;
		// RAM is kept from one boot to the next, so a patch wrongly applied in an earlier round
		// would still show here.
		EXPECT_EQ(0U, ReadWord(m_machine->GetRam(), 0x200000)) << file.first;
	}
	// A matching block with no patches does print a line, with a count of zero. Silence means that
	// no block matched.
	TestSupport::WriteFile(m_folder.Path() / "patches.xml", "<Patches><Executable Name=\"game.elf\" /></Patches>");
	ASSERT_EQ("(no exception)", Boot(Executable(), "game.elf"));
	EXPECT_NE(std::string::npos, m_output.find("PS2OS: Applied 0 patch(es).\r\n"));
}

TEST(PS2OSTranslateTest, KernelSegmentsMapOntoPhysicalAddresses)
{
	// The scratchpad window 0x70000000 to 0x70003FFF maps to 0x02000000, and 0x30100000 to
	// 0x31FFFFFF maps onto RAM. The neighbours 0x70004000 and 0x300FFFFC mark the edges of these
	// windows: like the remaining addresses they only lose their top three bits, giving 0x10004000
	// and 0x100FFFFC.
	const std::pair<uint32_t, uint32_t> cases[] = {
	    {0x70001234, 0x02001234}, {0x70000000, 0x02000000}, {0x70003FFF, 0x02003FFF}, {0x70004000, 0x10004000},
	    {0x30100000, 0x00100000}, {0x31FFFFFF, 0x01FFFFFF}, {0x300FFFFC, 0x100FFFFC}, {0x80123456, 0x00123456},
	    {0xA0001000, 0x00001000}, {0x1FC03100, 0x1FC03100}, {0x00100000, 0x00100000}, {0xFFFFFFFF, 0x1FFFFFFF},
	};
	for(const auto& entry : cases)
	{
		EXPECT_EQ(entry.second, CPS2OS::TranslateAddress(nullptr, 0xFFFFFFFF, entry.first)) << std::hex << entry.first;
	}
}

TEST_F(PS2OSTest, SystemCallEntry)
{
	CMIPSCpu& ee = m_machine->GetEeContext();
	uint8_t* ram = m_machine->GetRam();
	WriteWord(ram, 0x00100000, 0x0000000C);
	WriteWord(ram, 0x00100004, 0x00000000);

	auto syscall = [&](uint32_t number)
	{
		// Sets the state a SYSCALL leaves behind: EPC on the instruction itself, the PC on the
		// next one, the number in v1 and an exception pending. HandleSyscall is then called
		// directly, with no guest code run.
		ee.state.cop0[COP0_EPC] = 0x00100000;
		ee.state.pc = 0x00100004;
		ee.state.gpr[3].w[0] = number;
		ee.state.hasException = 1;
		testing::internal::CaptureStdout();
		std::string error = TestSupport::RuntimeErrorOf([&]() { m_os.HandleSyscall(); });
		m_output = testing::internal::GetCapturedStdout();
		return error;
	};

	EXPECT_EQ("(no exception)", syscall(0xFFFFFFC4));
	// A negative number is negated in place: 0xFFFFFFC4 is -0x3C, so v1 ends up as 0x3C and the
	// message prints 3C.
	EXPECT_EQ(0x3CU, ee.state.gpr[3].w[0]);
	EXPECT_EQ("PS2OS: Unknown system call (3C) called from 0x00100004.\r\n", m_output);
	EXPECT_EQ(0U, ee.state.hasException);
	EXPECT_EQ(0x00100004U, ee.state.pc);

	EXPECT_EQ("(no exception)", syscall(0x80));
	EXPECT_EQ("", m_output);
	EXPECT_EQ(0U, ee.state.hasException);

	EXPECT_EQ("(no exception)", syscall(0x666));
	EXPECT_EQ("", m_output);

	// A handler in the custom table runs through the kernel's dispatcher.
	WriteWord(ram, 0x10000 + 4 * 0x20, 0x00100100);
	EXPECT_EQ("(no exception)", syscall(0x20));
	EXPECT_EQ("", m_output);
	// The PC goes to the kernel's dispatcher and not straight to the handler at 0x00100100; the
	// dispatcher looks the handler up from v1.
	EXPECT_EQ(0x1FC00100U, ee.state.pc);
	// EPC moves past the SYSCALL so that the dispatcher's ERET resumes after it. If it stayed at
	// 0x00100000, the call would be issued again.
	EXPECT_EQ(0x00100004U, ee.state.cop0[COP0_EPC]);
	// Bit 1 is EXL, the exception level, which ERET clears.
	EXPECT_EQ(2U, ee.state.cop0[COP0_STATUS] & 2);
	EXPECT_EQ(0U, ee.state.hasException);

	WriteWord(ram, 0x00100000, 0x00000000);
	// The dispatched call left EXL set and no ERET has run here, so the status is cleared by hand.
	ee.state.cop0[COP0_STATUS] = 0;
	EXPECT_EQ("Not a SYSCALL.", syscall(0x3C));
	// The exception flag is still set because the check of the word at EPC throws before the flag
	// is cleared.
	EXPECT_EQ(1U, ee.state.hasException);
}

TEST(PS2OSPriorityListTest, OrderedByWeightEqualsInInsertionOrder)
{
	std::vector<CPS2OS::CPriorityList::NODE> nodes(8);
	// A leftover value, used to show that the constructor resets the nodes it is given.
	nodes[3].value = 99;
	CPS2OS::CPriorityList list(nodes.data(), static_cast<unsigned int>(nodes.size()));
	EXPECT_EQ(0U, nodes[3].value);
	// Node 0 is the list head and not an entry. It is marked in use so that it is never allocated,
	// and -1 ends the chain, which leaves seven usable nodes out of eight.
	EXPECT_EQ(0xFFFFFFFFU, nodes[0].weight);
	EXPECT_EQ(-1, nodes[0].next);
	EXPECT_EQ(1U, nodes[0].inUse);
	EXPECT_EQ(-1, list.GetFirst());

	EXPECT_EQ(1, list.Insert(10, 5));
	EXPECT_EQ(2, list.Insert(11, 3));
	EXPECT_EQ(3, list.Insert(12, 5));
	EXPECT_EQ(4, list.Insert(13, 0));
	auto values = [&]()
	{
		std::vector<uint32_t> result;
		// A callback that returns false keeps the walk going, so FindNode passes over the whole
		// list in order.
		list.FindNode(
		    [&](const CPS2OS::CPriorityList::NODE& node)
		    {
			    result.push_back(node.value);
			    return false;
		    });
		return result;
	};
	EXPECT_EQ((std::vector<uint32_t>{13, 11, 10, 12}), values());

	list.Remove(1);
	// Removing the head, the free node 7 or an index past the end must change nothing; only node
	// 1, holding value 10, has gone.
	list.Remove(0);
	list.Remove(7);
	list.Remove(100);
	EXPECT_EQ((std::vector<uint32_t>{13, 11, 12}), values());
	// The lowest free index is used again, but the position depends on weight alone: 14 goes
	// behind 12, which has the same weight 5 and was there first.
	EXPECT_EQ(1, list.Insert(14, 5));
	EXPECT_EQ((std::vector<uint32_t>{13, 11, 12, 14}), values());

	EXPECT_EQ(5, list.Insert(15, 9));
	EXPECT_EQ(6, list.Insert(16, 9));
	EXPECT_EQ(7, list.Insert(17, 9));
	// Nodes 1 to 7 are now taken. A full list returns -1 and stays as it was, as the last check
	// shows.
	EXPECT_EQ(-1, list.Insert(18, 9));
	EXPECT_EQ(-1, list.AllocateNode());
	EXPECT_EQ((std::vector<uint32_t>{13, 11, 12, 14, 15, 16, 17}), values());
}

TEST(PS2OSPriorityListTest, LinksTheGuestCorruptedStayBounded)
{
	std::vector<CPS2OS::CPriorityList::NODE> nodes(8);
	CPS2OS::CPriorityList list(nodes.data(), static_cast<unsigned int>(nodes.size()));
	list.Insert(1, 1);
	list.Insert(2, 2);
	list.Insert(3, 3);
	// A cycle and an index past the end, as a guest could write them.
	nodes[3].next = 1;
	unsigned int visited = 0;
	EXPECT_EQ(-1, list.FindNode(
	                  [&](const CPS2OS::CPriorityList::NODE&)
	                  {
		                  visited++;
		                  return false;
	                  }));
	// The walk goes 1, 2, 3, 1 and so on, and stops after as many visits as there are nodes.
	EXPECT_EQ(8U, visited);
	// The weights in the cycle are all below 10, so the search for a position would never end
	// without a bound. Only the return matters here, not where the node lands.
	EXPECT_GE(list.Insert(4, 10), 0);
	list.Remove(2);
	nodes[0].next = 1000;
	// The link 1000 lies past the eight nodes and is treated as the end of the list. GetNode with
	// such an index must likewise give a node with value 0 and not read outside the array.
	EXPECT_EQ(-1, list.GetFirst());
	EXPECT_EQ(0U, list.GetNode(1000).value);
}

namespace
{
	// The base fixture is built first, so the machine's RAM exists when m_schedule is laid over
	// it. Constructing a list resets its nodes, which is why this happens before any thread is
	// added. The tests here do not boot an executable and fill in thread records by hand.
	class PS2OSScheduleTest : public PS2OSTest
	{
	protected:
		PS2OSScheduleTest()
		    : m_schedule(reinterpret_cast<CPS2OS::CPriorityList::NODE*>(m_machine->GetRam() + CPS2OS::RAM_SCHEDULE),
		                 CPS2OS::CPriorityList::NODE_COUNT)
		{
		}

		CPS2OS::THREAD* Thread(uint32_t id)
		{
			return reinterpret_cast<CPS2OS::THREAD*>(m_machine->GetRam() + CPS2OS::RAM_THREADS + 48 * id);
		}

		// A ready thread whose context holds t0 = id.
		void AddThread(uint32_t id, uint32_t priority)
		{
			CPS2OS::THREAD* thread = Thread(id);
			thread->inUse = 1;
			thread->status = CPS2OS::THREAD_RUNNING;
			thread->priority = priority;
			thread->quota = 15;
			// Contexts are 0x1000 bytes apart and entry points 0x100 apart, so a mix-up between
			// threads shows. Thread 2 has its context at 0x42000 and resumes at 0x00100200.
			thread->contextAddress = 0x40000 + 0x1000 * id;
			thread->resumeAddress = 0x00100000 + 0x100 * id;
			// A saved context holds 16 bytes per register, so t0, register 8, is at offset 0x80.
			WriteWord(m_machine->GetRam(), thread->contextAddress + 16 * 8, id);
			thread->scheduleNode = static_cast<uint32_t>(m_schedule.Insert(id, priority));
		}

		uint32_t CurrentThread()
		{
			// The kernel keeps the current thread's id in the first word of EE RAM.
			return ReadWord(m_machine->GetRam(), 0);
		}

		// The schedule's nodes lie in EE RAM: this view of them is the
		// kernel's own.
		CPS2OS::CPriorityList m_schedule;
	};
}

TEST_F(PS2OSScheduleTest, ThreadsOfEqualPriorityTakeTurns)
{
	CMIPSCpu& ee = m_machine->GetEeContext();
	AddThread(1, 10);
	AddThread(2, 10);
	// Indexed by thread id. Entry 0 only fills the place of thread 0, which should not be chosen
	// while the others are ready.
	uint32_t expectedPc[3] = {0, 0x00100100, 0x00100200};
	std::vector<uint32_t> order;
	for(int i = 0; i < 5; i++)
	{
		m_os.RescheduleThreads();
		uint32_t current = CurrentThread();
		ASSERT_LT(current, 3U);
		order.push_back(current);
		// Each switch saved the PC and t0 it left and restored the new ones.
		EXPECT_EQ(expectedPc[current], ee.state.pc);
		EXPECT_EQ(current, ee.state.gpr[8].w[0]);
		// Stands for two executed instructions. The new PC must be saved when the thread is
		// switched out and come back on its next turn.
		ee.state.pc += 8;
		expectedPc[current] += 8;
	}
	EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 2, 1}), order);
	// Thread 2 ran in rounds 2 and 4, so its saved PC is 0x00100200 + 2 * 8.
	EXPECT_EQ(0x00100210U, Thread(2)->resumeAddress);
	// The thread switched away from loses one unit of quota.
	EXPECT_EQ(13U, Thread(1)->quota);
	// Thread 1 was switched out in rounds 2 and 4, and thread 2 in rounds 3 and 5, so both go from
	// 15 to 13.
	EXPECT_EQ(13U, Thread(2)->quota);
}

TEST_F(PS2OSScheduleTest, LowerPriorityValueWinsAndIdleRunsWhenNothingIsReady)
{
	CMIPSCpu& ee = m_machine->GetEeContext();
	AddThread(1, 10);
	AddThread(2, 3);
	m_os.RescheduleThreads();
	EXPECT_EQ(2U, CurrentThread());
	// Thread 2 has no equal to take turns with, so it is chosen again although thread 1 is also
	// ready.
	m_os.RescheduleThreads();
	EXPECT_EQ(2U, CurrentThread());

	Thread(1)->status = CPS2OS::THREAD_WAITING;
	Thread(2)->status = CPS2OS::THREAD_ZOMBIE;
	// Both threads are still in the schedule but neither is ready, so the choice falls back to
	// thread 0, which was never inserted.
	m_os.RescheduleThreads();
	EXPECT_EQ(0U, CurrentThread());
	EXPECT_EQ(0U, ee.state.pc); // thread 0's record is empty before a load

	// Inside an exception nothing changes.
	Thread(1)->status = CPS2OS::THREAD_RUNNING;
	// With EXL set, rescheduling must leave the current thread alone even though thread 1 is
	// ready. Once the bit is cleared, the same call switches.
	ee.state.cop0[COP0_STATUS] = 0x2;
	m_os.RescheduleThreads();
	EXPECT_EQ(0U, CurrentThread());
	ee.state.cop0[COP0_STATUS] = 0;
	m_os.RescheduleThreads();
	EXPECT_EQ(1U, CurrentThread());
}

TEST_F(PS2OSTest, BootingAFolderFails)
{
	std::string folder = Framework::PathToUtf8(m_folder.Path());
	// A folder exists, and some systems let it be opened for reading, so this is a different case
	// from a missing file. It must fail with the same text and leave no ELF loaded.
	std::string error = TestSupport::RuntimeErrorOf([&]() { m_os.BootFromFile(folder.c_str()); });
	EXPECT_EQ("Invalid file handle.", error);
	EXPECT_EQ(nullptr, m_os.GetElf());
}
