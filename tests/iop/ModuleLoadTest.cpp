/*
 * Loads small hand-assembled IOP modules and two compiled ones into an emulated kernel, then
 * checks the patched words, the registers they were started with and the module list.
 * CModuleImageWriter makes the image, CELF reads it, LoadModule places and starts it, and
 * RunUntilIdle lets its thread finish. Modules leave their results in their own memory, so tests
 * read them relative to the base. An exporting module is run to the end before its importer is
 * loaded, since its table is registered by its own code.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/Config.h"
#include "framework/ELF.h"
#include "framework/MemStream.h"
#include "framework/PathUtils.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Ioman.h"
#include "iop/modules/Loadcore.h"
#include "iop/modules/Modload.h"
#include "iop/modules/Sysmem.h"
#include "iop/modules/ioman/DirectoryDevice.h"
#include "tests/TestSupport.h"
#include "tests/iop/IopKernelMachine.h"
#include "tests/iop/ModuleAResults.h"
#include "tests/iop/ModuleImageWriter.h"
#include "g_moduleA.h"
#include "g_moduleB.h"

namespace
{
	enum : uint32_t
	{
		// Relocation types as the MIPS ELF format numbers them.
		R_MIPS_32 = 2,
		R_MIPS_26 = 4,
		R_MIPS_HI16 = 5,
		R_MIPS_LO16 = 6,
	};

	const uint32_t JR_RA = 0x03E00008;
	const uint32_t NOP = 0;

	// Reads from the start of the segment's file bytes, so it shows words patched in the image,
	// not in IOP RAM.
	std::vector<uint32_t> TextWords(const std::vector<uint8_t>& image, uint32_t count)
	{
		std::vector<uint32_t> words(count);
		memcpy(words.data(), image.data() + CModuleImageWriter::SEGMENT_OFFSET, count * 4);
		return words;
	}

	// Words in, relocations, base, words out: worked out from the rule that
	// each LO16 adds the base to its own low half and each HI16 pending
	// since the last LO16 takes the carry of (its half << 16) + that LO16 +
	// base.
	struct RELOCATIONCASE
	{
		const char* name;
		std::vector<uint32_t> words;
		// types[i] applies to words[i]. A case with fewer types than words would leave the last
		// words unpatched.
		std::vector<uint32_t> types;
		uint32_t base;
		std::vector<uint32_t> expected;
	};

	TEST(ModuleLoadTest, RelocationsPatchTheWordsForTheBase)
	{
		const RELOCATIONCASE cases[] = {
		    // 0x00100000 - 0x8000 = 0xF8000: the high half rounds up to 0x10.
		    {"pair", {0x3C040000, 0x24848000}, {R_MIPS_HI16, R_MIPS_LO16}, 0x00100000, {0x3C040010, 0x24848000}},
		    // 0x1234 + 0x12340 = 0x13574 and 0x1238 + 0x12340 = 0x13578.
		    {"LO16s sharing one HI16",
		     {0x3C080000, 0x8D091234, 0x8D0A1238},
		     {R_MIPS_HI16, R_MIPS_LO16, R_MIPS_LO16},
		     0x00012340,
		     {0x3C080001, 0x8D093574, 0x8D0A3578}},
		    // 0x7FF0 + 0x108020 = 0x110010; the second HI16 adds 0x10000.
		    {"HI16s sharing one LO16",
		     {0x3C040000, 0x3C050001, 0x24847FF0},
		     {R_MIPS_HI16, R_MIPS_HI16, R_MIPS_LO16},
		     0x00108020,
		     {0x3C040011, 0x3C050012, 0x24840010}},
		    {"LO16 alone", {0x24840004}, {R_MIPS_LO16}, 0x00108020, {0x24848024}},
		    // Index 0x10 + 0x108020 / 4 = 0x42018.
		    {"R_MIPS_26", {0x0C000010}, {R_MIPS_26}, 0x00108020, {0x0C042018}},
		    {"R_MIPS_32", {0x00000100}, {R_MIPS_32}, 0x00108020, {0x00108120}},
		};
		for(const auto& test : cases)
		{
			CModuleImageWriter writer;
			writer.words = test.words;
			for(size_t i = 0; i < test.types.size(); i++)
			{
				writer.relocations.emplace_back(static_cast<uint32_t>(4 * i), test.types[i]);
			}
			std::vector<uint8_t> image = writer.Build();
			CELF elf(image.data(), static_cast<uint32_t>(image.size()));
			// Patches the image buffer itself and needs no kernel, so the words can be compared
			// straight from it.
			CIopBios::RelocateElf(elf, image.data(), test.base);
			EXPECT_EQ(test.expected, TextWords(image, static_cast<uint32_t>(test.words.size()))) << test.name;
		}
	}

	// Every thread has ended and the kernel waits in its idle stub.
	bool IsIdle(const CIopKernelMachine& machine)
	{
		return machine.bios->GetCurrentThreadId() == CIopBios::INVALID_ID &&
		       machine.subSystem->m_cpu.state.pc == CIopBios::IDLE_FUNCTION_ADDRESS;
	}

	class ModuleLoadMachineTest : public ::testing::Test
	{
	protected:
		ModuleLoadMachineTest()
		{
			// A first small block: the modules then land at a base that is
			// 32-byte but not 64 KiB aligned.
			m_padding = m_machine.bios->GetSysmem()->AllocateMemory(0x20);
		}

		// The image lives for this call alone; what the module needs later must be in IOP RAM by
		// the time it returns. The length is passed apart because the arguments contain zero
		// bytes.
		void Load(const CModuleImageWriter& writer, const char* path, const char* args = nullptr,
		          uint32_t argsLength = 0)
		{
			std::vector<uint8_t> image = writer.Build();
			CELF elf(image.data(), static_cast<uint32_t>(image.size()));
			m_machine.bios->LoadModule(elf, path, args, argsLength);
		}

		// Answers 0 with no module listed. Loads append to the list, so the last entry is the
		// newest one.
		uint32_t LastModuleBegin() const
		{
			auto modules = m_machine.bios->GetModuleList();
			return modules.empty() ? 0 : modules.back().begin;
		}

		bool RunUntilIdle()
		{
			return m_machine.RunUntil([this]() { return IsIdle(m_machine); });
		}

		// The text must be terminated in IOP RAM.
		std::string String(uint32_t address) const
		{
			return reinterpret_cast<const char*>(m_machine.subSystem->m_ram + address);
		}

		CIopKernelMachine m_machine;
		// The next block follows this one of 0x20 bytes, so the first module's base is m_padding +
		// 0x20.
		uint32_t m_padding = 0;
	};

	// A module that stores a0, a1 and gp in its no-bits area at 0x1800,
	// through a HI16 and three LO16s sharing it.
	CModuleImageWriter MakeReportingModule()
	{
		CModuleImageWriter writer;
		// The low halves hold the unrelocated addresses. The jump's delay slot is the NOP after
		// it.
		writer.words = {
		    0x3C080000, // lui t0, %hi(0x1800)
		    0xAD041800, // sw a0, %lo(0x1800)(t0)
		    0xAD051804, // sw a1, %lo(0x1804)(t0)
		    0xAD1C1808, // sw gp, %lo(0x1808)(t0)
		    JR_RA,      NOP,
		};
		// Fills the file bytes up to 0x1800, where the no-bits area begins, with a pattern that
		// shows up if patching or clearing goes too far.
		writer.words.resize(0x1800 / 4, 0x55555555);
		// 0x2000 of memory over 0x1800 file bytes leaves 0x800 bytes that the loader has to clear.
		writer.memorySize = 0x2000;
		writer.gpOffset = 0x7FF0;
		// One HI16 has to serve three LO16s, so the loader can't drop it after the first.
		writer.relocations = {{0, R_MIPS_HI16}, {4, R_MIPS_LO16}, {8, R_MIPS_LO16}, {12, R_MIPS_LO16}};
		return writer;
	}

	TEST_F(ModuleLoadMachineTest, ModuleRunsWithItsArgumentsGpAndRelocatedWords)
	{
		// The heap as a previous user left it: the block isn't cleared by sysmem.
		memset(m_machine.subSystem->m_ram + 0x20000, 0xAA, 0x100000);
		// Five bytes: "-v" and "x", each with its terminator. That makes two arguments.
		const char args[] = "-v\0x";
		Load(MakeReportingModule(), "host:mods/b.irx", args, 5);

		auto modules = m_machine.bios->GetModuleList();
		ASSERT_EQ(1U, modules.size());
		const MIPSMODULE& module = modules.front();
		// The listed name is what follows the last '/', while the module itself gets the whole
		// path as its first argument.
		EXPECT_EQ("b.irx", module.name);
		uint32_t base = module.begin;
		EXPECT_EQ(m_padding + 0x20, base);
		// A base with zero low bits would hide mistakes in the low halves and their carry.
		EXPECT_NE(0U, base & 0xFFFF);
		EXPECT_EQ(base + 0x2000, module.end);
		// Started at once: the IOP had no thread running.
		EXPECT_EQ(base, m_machine.subSystem->m_cpu.state.pc);

		ASSERT_TRUE(RunUntilIdle());
		uint32_t result = base + 0x1800;
		// The store adds its low half as a signed number, so from 0x8000 up the high half must be
		// one more. For 0x00019840 it is 2, because 0x20000 - 0x67C0 = 0x19840.
		uint32_t high = (result + 0x8000) >> 16;
		// One high half is right for all three stores: the base is 32-byte aligned, so result + 8
		// can't cross into the next range of low halves.
		EXPECT_EQ((std::vector<uint32_t>{0x3C080000 | high, 0xAD040000 | (result & 0xFFFF),
		                                 0xAD050000 | ((result + 4) & 0xFFFF), 0xAD1C0000 | ((result + 8) & 0xFFFF)}),
		          m_machine.Words(base, 4));
		// The last file word, directly before the cleared area, keeps its pattern.
		EXPECT_EQ(0x55555555U, m_machine.Word(base + 0x17FC));

		uint32_t argc = m_machine.Word(result);
		uint32_t argv = m_machine.Word(result + 4);
		// The gp offset from the module-info section is relative to the base too.
		EXPECT_EQ(base + 0x7FF0, m_machine.Word(result + 8));
		// The path counts as the first argument, before the two in args.
		ASSERT_EQ(3U, argc);
		std::vector<std::string> strings;
		for(uint32_t i = 0; i < argc; i++)
		{
			uint32_t address = m_machine.Word(argv + 4 * i);
			// Each string starts on a word boundary, even after "-v" and its terminator, which
			// take 3 bytes.
			EXPECT_EQ(0U, address & 3) << i;
			strings.push_back(String(address));
		}
		EXPECT_EQ((std::vector<std::string>{"host:mods/b.irx", "-v", "x"}), strings);
		// The rest of the no-bits area reads 0.
		for(uint32_t offset = 0x180C; offset < 0x2000; offset += 4)
		{
			// The three results end at 0x180C. ASSERT stops at the first wrong word instead of
			// reporting hundreds.
			ASSERT_EQ(0U, m_machine.Word(base + offset)) << std::hex << offset;
		}
	}

	// A module file is read whole through ioman's devices and listed under
	// its name.
	TEST_F(ModuleLoadMachineTest, ModuleFilesLoadThroughIoman)
	{
		TestSupport::CTempDirectory folder;
		std::filesystem::create_directories(folder.Path() / "mods");
		std::vector<uint8_t> image = MakeReportingModule().Build();
		TestSupport::WriteFile(folder.Path() / "mods" / "b.irx", std::string(image.begin(), image.end()));
		Framework::CConfig config(folder.Path() / "Config.xml");
		// The device's root is the temporary folder, so "host:mods/b.irx" names the file written
		// above.
		config.DeclareStringPreference("ps2.host.directory", Framework::PathToUtf8(folder.Path()).c_str());
		m_machine.bios->GetIoman()->RegisterDevice(
		    "host", std::make_shared<Iop::Ioman::CDirectoryDevice>(config, "ps2.host.directory"));

		m_machine.bios->LoadAndStartModule("host:mods/b.irx", nullptr, 0);
		auto modules = m_machine.bios->GetModuleList();
		ASSERT_EQ(1U, modules.size());
		EXPECT_EQ("b.irx", modules.front().name);
		// The same place as for an image handed over directly: reading the file left no block
		// allocated before the module's.
		EXPECT_EQ(m_padding + 0x20, modules.front().begin);
		EXPECT_EQ(modules.front().begin + 0x2000, modules.front().end);
		// The file's handle was closed: the next open gets the one after it.
		EXPECT_EQ(4, m_machine.bios->GetIoman()->Open(1, "host:mods/b.irx"));
	}

	TEST_F(ModuleLoadMachineTest, OneImageLoadedTwiceAtOnePlaceIsListedOnce)
	{
		Load(MakeReportingModule(), "cdrom0:\\MODULES\\A.IRX");
		ASSERT_TRUE(RunUntilIdle());
		uint32_t base = LastModuleBegin();
		// Freeing the block makes the second load land on the same base, which is the condition
		// for it to replace its list entry.
		m_machine.bios->GetSysmem()->FreeMemory(base);
		Load(MakeReportingModule(), "cdrom0:\\MODULES\\A.IRX");
		auto modules = m_machine.bios->GetModuleList();
		ASSERT_EQ(1U, modules.size());
		// Backslashes don't split the path, so the whole of it is the name here.
		EXPECT_EQ("cdrom0:\\MODULES\\A.IRX", modules.front().name);
		EXPECT_EQ(base, modules.front().begin);
	}

	TEST_F(ModuleLoadMachineTest, FailedLoadsLeaveNothingBehind)
	{
		struct FAILURE
		{
			const char* name;
			CModuleImageWriter writer;
			const char* message;
		};
		std::vector<FAILURE> failures;
		CModuleImageWriter none = MakeReportingModule();
		none.loadSegments = 0;
		failures.push_back({"no segment", none, "No program to load."});
		CModuleImageWriter two = MakeReportingModule();
		two.loadSegments = 2;
		failures.push_back({"two segments", two, "Multiple loadable program headers found."});
		CModuleImageWriter unknown = MakeReportingModule();
		// Offset 16 is a real word of the module and the entry follows four valid ones, so the
		// type alone is at fault.
		unknown.relocations.emplace_back(16, 7);
		failures.push_back({"relocation type 7", unknown, "Unknown relocation type."});
		CModuleImageWriter small = MakeReportingModule();
		// The segment has 0x1800 bytes in the file, more than this.
		small.memorySize = 0x1000;
		failures.push_back({"p_filesz > p_memsz", small, "Module data lies outside the file."});

		// Allocating and freeing at once tells where the next block goes. A load that kept its
		// memory after failing would push the later probe elsewhere.
		uint32_t nextBlock = m_machine.bios->GetSysmem()->AllocateMemory(0x20);
		m_machine.bios->GetSysmem()->FreeMemory(nextBlock);
		for(const auto& failure : failures)
		{
			try
			{
				Load(failure.writer, "host:bad.irx");
				ADD_FAILURE() << failure.name << " loaded";
			}
			catch(const std::runtime_error& error)
			{
				EXPECT_STREQ(failure.message, error.what()) << failure.name;
			}
			// Neither a list entry nor a thread may remain from a load that threw.
			EXPECT_TRUE(m_machine.bios->GetModuleList().empty()) << failure.name;
			EXPECT_EQ(nullptr, m_machine.bios->GetThread(1)) << failure.name;
			uint32_t block = m_machine.bios->GetSysmem()->AllocateMemory(0x20);
			EXPECT_EQ(nextBlock, block) << failure.name;
			// Given back so that the next failure starts from the same heap.
			m_machine.bios->GetSysmem()->FreeMemory(block);
		}
	}

	TEST_F(ModuleLoadMachineTest, TruncatedAndGarbageImagesAreRefused)
	{
		std::vector<uint8_t> image = MakeReportingModule().Build();
		// The cuts fall before any byte, inside the 52-byte header, just after it, in the middle
		// of the code, and in the last program header, which is the last 32 bytes of the image.
		for(uint32_t size : {0U, 16U, 60U, 0x200U, static_cast<uint32_t>(image.size() - 8)})
		{
			// Reading the image and loading it are both inside, since a cut may be noticed at
			// either step.
			EXPECT_THROW(
			    {
				    CELF elf(image.data(), size);
				    m_machine.bios->LoadModule(elf, "host:cut.irx", nullptr, 0);
			    },
			    std::runtime_error)
			    << size;
		}
		EXPECT_TRUE(m_machine.bios->GetModuleList().empty());
	}

	// Module A registers the export table "mylib" (one export: a0 + a1)
	// through loadcore; module B calls it and keeps the result and its ra.
	CModuleImageWriter MakeExporter()
	{
		CModuleImageWriter writer;
		// By offset: code at 0, the import of loadcore from 0x10 with its stub at 0x24, export 0
		// at 0x34 and the export table at 0x40. The jump's word index 9 is 0x24 / 4. The addition
		// sits in the delay slot of the export's return, so it still runs before the caller goes
		// on.
		writer.words = {
		    0x3C040000, // lui a0, %hi(exports)
		    0x24840040, // addiu a0, a0, %lo(exports)
		    0x08000009, // j RegisterLibraryEntries (its stub returns to the thread's end)
		    NOP,        0x41E00000, 0, 0x101, 0x64616F6C, 0x65726F63, // "loadcore"
		    JR_RA,      0x24000006, 0, 0,
		    JR_RA,                                                    // export 0
		    0x00851021,                                               // addu v0, a0, a1
		    NOP,        0x41E00000, 0, 0x101, 0x696C796D, 0x00000062, // "mylib"
		    0x34,       0,
		};
		// The entry at 0x54 is the table's pointer to export 0. It holds 0x34 and becomes base +
		// 0x34.
		writer.relocations = {{0x00, R_MIPS_HI16}, {0x04, R_MIPS_LO16}, {0x08, R_MIPS_26}, {0x54, R_MIPS_32}};
		return writer;
	}

	CModuleImageWriter MakeImporter()
	{
		CModuleImageWriter writer;
		// The call overwrites ra, so the way back to the thread's end is kept in s0. The second
		// argument is set in the call's delay slot. The stub is at 0x38, word index 0xE, and the
		// results are at 0x60 and 0x64.
		writer.words = {
		    0x03E08021,                                               // addu s0, ra, zero
		    0x3C080000,                                               // lui t0, %hi(result)
		    0x24040002,                                               // addiu a0, zero, 2
		    0x0C00000E,                                               // jal the "mylib" stub
		    0x24050003,                                               // addiu a1, zero, 3
		    0xAD020060,                                               // sw v0, %lo(result)(t0)
		    0xAD1F0064,                                               // sw ra, %lo(result + 4)(t0)
		    0x02000008,                                               // jr s0
		    NOP,        0x41E00000, 0, 0x101, 0x696C796D, 0x00000062, // "mylib"
		    JR_RA,      0x24000000, 0, 0,
		};
		// The words end at 0x48; zeros carry the image on to 0x68, past both results.
		writer.words.resize(0x68 / 4, 0);
		writer.relocations = {{0x04, R_MIPS_HI16}, {0x0C, R_MIPS_26}, {0x14, R_MIPS_LO16}, {0x18, R_MIPS_LO16}};
		return writer;
	}

	TEST_F(ModuleLoadMachineTest, ImportCallReachesARegisteredExport)
	{
		Load(MakeExporter(), "host:a.irx");
		// The exporter registers its table when it runs, not when it is loaded, so the kernel must
		// go idle before the lookup.
		ASSERT_TRUE(RunUntilIdle());
		ASSERT_NE(nullptr, m_machine.bios->FindModule("mylib"));
		// The module registered addresses but no names.
		EXPECT_EQ("unknown", m_machine.bios->FindModule("mylib")->GetFunctionName(0));

		Load(MakeImporter(), "host:b.irx");
		uint32_t base = LastModuleBegin();
		ASSERT_TRUE(RunUntilIdle());
		// 2 + 3 = 5, and the jal at 0x0C returns past its delay slot, to 0x0C + 8 = 0x14.
		EXPECT_EQ((std::vector<uint32_t>{5, base + 0x14}), m_machine.Words(base + 0x60, 2));
	}

	TEST_F(ModuleLoadMachineTest, ExportsSurviveASaveAndALoadIntoAResetMachine)
	{
		Load(MakeExporter(), "host:a.irx");
		ASSERT_TRUE(RunUntilIdle());

		Framework::CMemStream stream;
		{
			Framework::CZipArchiveWriter writer;
			m_machine.subSystem->SaveState(writer);
			writer.Write(stream);
		}
		CIopKernelMachine restored;
		// Shows that the table found later comes from the saved state and not from a new kernel.
		EXPECT_EQ(nullptr, restored.bios->FindModule("mylib"));
		Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
		Framework::CZipArchiveReader reader(input);
		restored.subSystem->LoadState(reader);
		ASSERT_NE(nullptr, restored.bios->FindModule("mylib"));

		// Load works on m_machine, so the importer is loaded by hand into the restored one.
		std::vector<uint8_t> image = MakeImporter().Build();
		CELF elf(image.data(), static_cast<uint32_t>(image.size()));
		restored.bios->LoadModule(elf, "host:b.irx", nullptr, 0);
		uint32_t base = restored.bios->GetModuleList().back().begin;
		ASSERT_TRUE(restored.RunUntil([&]() { return IsIdle(restored); }));
		// The call reaches code that was never loaded here: the export's instructions came back
		// with the saved RAM.
		EXPECT_EQ((std::vector<uint32_t>{5, base + 0x14}), restored.Words(base + 0x60, 2));
	}

	TEST_F(ModuleLoadMachineTest, ModuleLoadedFromIopMemoryIsBoundedByTheEndOfRam)
	{
		std::vector<uint8_t> image = MakeReportingModule().Build();
		uint32_t source = m_machine.bios->GetSysmem()->AllocateMemory(static_cast<uint32_t>(image.size()));
		memcpy(m_machine.subSystem->m_ram + source, image.data(), image.size());
		// Takes an address and no length, so the end of RAM is the limit for the image.
		m_machine.bios->LoadAndStartModuleFromMemory(source);
		auto modules = m_machine.bios->GetModuleList();
		ASSERT_EQ(1U, modules.size());
		// There is no path to take a name from.
		EXPECT_EQ("", modules.front().name);
		ASSERT_TRUE(RunUntilIdle());
		// The argument count is still 1, with the path alone and no other argument.
		EXPECT_EQ(1U, m_machine.Word(modules.front().begin + 0x1800));

		// Headers near the end of RAM that claim tables beyond it.
		uint32_t tail = CIopBios::RAM_SIZE - 0x40;
		// 0x40 bytes hold the whole 52-byte header, so the image looks valid until its table
		// offsets, which lie past 0x1800, are followed.
		memcpy(m_machine.subSystem->m_ram + tail, image.data(), 0x40);
		EXPECT_THROW(m_machine.bios->LoadAndStartModuleFromMemory(tail), std::runtime_error);
		EXPECT_THROW(m_machine.bios->LoadAndStartModuleFromMemory(0x1FFFFFFF), std::runtime_error);
	}

	TEST_F(ModuleLoadMachineTest, ModloadPrintsItsErrorLineAndAnswersZero)
	{
		const char path[] = "host:missing.irx";
		memcpy(m_machine.subSystem->m_ram + 0x100, path, sizeof(path));
		CMIPSCpu& cpu = m_machine.subSystem->m_cpu;
		// A nonzero value beforehand, so the 0 at the end must have been written by the call.
		cpu.state.gpr[IopRam::REG_V0].w[0] = 0x1234;
		// The path is passed as an address in IOP RAM, where it was copied with its terminator.
		cpu.state.gpr[IopRam::REG_A0].w[0] = 0x100;
		cpu.state.gpr[IopRam::REG_A1].w[0] = 0;
		testing::internal::CaptureStdout();
		m_machine.bios->FindModule("modload")->Invoke(cpu, Iop::CModload::FUNCTION_LOADSTARTMODULE);
		std::string output = testing::internal::GetCapturedStdout();
		// ioman's own line first: this kernel has no host device.
		EXPECT_EQ("Iop::CIoman::Open: Error occured while trying to open file : Device not found.\r\n"
		          "Iop::CModload::LoadStartModule: Error occured while trying to load module 'host:missing.irx' : "
		          "Couldn't open executable for reading.\r\n",
		          output);
		EXPECT_EQ(0U, cpu.state.gpr[IopRam::REG_V0].w[0]);
		EXPECT_TRUE(m_machine.bios->GetModuleList().empty());

		// The message for an unknown function prints the current pc, so it is set to a known
		// value.
		cpu.state.pc = 0x00012340;
		testing::internal::CaptureStdout();
		m_machine.bios->FindModule("modload")->Invoke(cpu, 3);
		EXPECT_EQ("Iop::CModload::Invoke(00012340): Unknown function (3) called.\r\n",
		          testing::internal::GetCapturedStdout());
	}

	TEST_F(ModuleLoadMachineTest, LoadcoreRpcAnswers)
	{
		// The request as the EE's library lays it out: the argument length
		// in word 0, the path from byte 8, the arguments from byte 260.
		struct CASE
		{
			uint32_t method;
			const char* path;
			uint32_t expected;
			bool printsError;
		};
		// A path on rom0 that is not backed by a loaded file answers 0 and prints nothing, unlike
		// the missing host file.
		const CASE cases[] = {
		    {Iop::CLoadcore::METHOD_LOADSTARTMODULE, "host:mods/missing.irx", 0xFFFFFFFF, true},
		    {Iop::CLoadcore::METHOD_LOADSTARTMODULE, "rom0:PADMAN", 0, false},
		    {Iop::CLoadcore::METHOD_INITIALIZE, "", Iop::CLoadcore::INITIALIZE_ANSWER, false},
		};
		Iop::CLoadcore& loadcore = *static_cast<Iop::CLoadcore*>(m_machine.bios->FindModule("loadcore"));
		for(const auto& test : cases)
		{
			// Zeroed, so the argument length in word 0 is 0 for each case.
			uint32_t request[128] = {};
			strcpy(reinterpret_cast<char*>(request) + 8, test.path);
			uint32_t ret[4] = {0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC};
			testing::internal::CaptureStdout();
			loadcore.InvokeRpc(test.method, request, sizeof(request), ret, sizeof(ret), nullptr);
			std::string output = testing::internal::GetCapturedStdout();
			EXPECT_EQ(test.expected, ret[0]) << test.path;
			// One word is the whole answer, even with room for four.
			EXPECT_EQ(0xCCCCCCCCU, ret[1]) << test.path;
			EXPECT_EQ(test.printsError, output.find("Error occured while trying to load module") != std::string::npos)
			    << output;
		}

		std::vector<uint8_t> image = MakeReportingModule().Build();
		uint32_t source = m_machine.bios->GetSysmem()->AllocateMemory(static_cast<uint32_t>(image.size()));
		memcpy(m_machine.subSystem->m_ram + source, image.data(), image.size());
		uint32_t request[1] = {source};
		uint32_t ret[1] = {0xCCCCCCCC};
		loadcore.InvokeRpc(Iop::CLoadcore::METHOD_LOADSTARTMODULEFROMMEMORY, request, 4, ret, 4, nullptr);
		EXPECT_EQ(0U, ret[0]);
		// The requests by path before this added no entry to the list.
		EXPECT_EQ(1U, m_machine.bios->GetModuleList().size());

		// A damaged image: the EE gets -1 and the kernel goes on.
		m_machine.subSystem->m_ram[source] = 0;
		// Captured just to keep the error line out of the test's output; the text isn't checked.
		testing::internal::CaptureStdout();
		loadcore.InvokeRpc(Iop::CLoadcore::METHOD_LOADSTARTMODULEFROMMEMORY, request, 4, ret, 4, nullptr);
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(0xFFFFFFFFU, ret[0]);
		EXPECT_EQ(1U, m_machine.bios->GetModuleList().size());
	}

	TEST_F(ModuleLoadMachineTest, LoadedCodeClearsTheBlocksItOverwrites)
	{
		Load(MakeReportingModule(), "host:a.irx");
		ASSERT_TRUE(RunUntilIdle());
		uint32_t base = LastModuleBegin();
		CMipsExecutor& executor = m_machine.subSystem->m_executor;
		// Running the module compiled its first instructions. Without such a block the check after
		// the second load would prove nothing.
		ASSERT_NE(nullptr, executor.FindBlockAt(base));
		ASSERT_NE(nullptr, executor.FindBlockAt(CIopBios::IDLE_FUNCTION_ADDRESS));
		m_machine.bios->GetSysmem()->FreeMemory(base);

		// Another module over the same block: its code must run, not the
		// first one's compiled blocks.
		CModuleImageWriter writer = MakeImporter();
		Load(MakeExporter(), "host:a2.irx");
		EXPECT_EQ(base, LastModuleBegin());
		// Checked before anything runs again, so loading itself must have dropped the old block.
		EXPECT_EQ(nullptr, executor.FindBlockAt(base));
		// Clearing is limited to the range written: the idle stub's block lies outside it and
		// stays.
		EXPECT_NE(nullptr, executor.FindBlockAt(CIopBios::IDLE_FUNCTION_ADDRESS));
		ASSERT_TRUE(RunUntilIdle());
		// The table exists only if the new code ran; the first module's stores would not have
		// registered it.
		EXPECT_NE(nullptr, m_machine.bios->FindModule("mylib"));
	}

	TEST_F(ModuleLoadMachineTest, CompiledModulesRelocateRegisterAndCallEachOther)
	{
		std::vector<uint8_t> a = CModuleImageWriter::FromLinkedElf(g_moduleA, g_moduleA_SIZE);
		std::vector<uint8_t> b = CModuleImageWriter::FromLinkedElf(g_moduleB, g_moduleB_SIZE);
		// A missing symbol is reported here by name; its ~0 would otherwise turn into a puzzling
		// address.
		auto symbolA = [&](const char* name)
		{
			uint32_t value = CModuleImageWriter::FindSymbol(a, name);
			EXPECT_NE(~0U, value) << name;
			return value;
		};
		const char args[] = "-v\0x";
		testing::internal::CaptureStdout();
		{
			CELF elf(a.data(), static_cast<uint32_t>(a.size()));
			m_machine.bios->LoadModule(elf, "host:mods/a.irx", args, 5);
		}
		uint32_t baseA = LastModuleBegin();
		// Kept and asserted after the capture has ended. Leaving the test earlier would keep
		// stdout captured and lose what the modules printed.
		bool ranA = RunUntilIdle();
		{
			CELF elf(b.data(), static_cast<uint32_t>(b.size()));
			m_machine.bios->LoadModule(elf, "host:mods/b.irx", nullptr, 0);
		}
		auto modules = m_machine.bios->GetModuleList();
		bool ranB = RunUntilIdle();
		std::string output = testing::internal::GetCapturedStdout();
		ASSERT_TRUE(ranA && ranB) << output;
		EXPECT_EQ("a.irx: 3 arguments, first -v\nb.irx: 5\n", output);
		ASSERT_EQ(2U, modules.size());
		EXPECT_EQ("a.irx", modules.front().name);
		EXPECT_EQ("b.irx", modules.back().name);
		EXPECT_NE(0U, baseA & 0xFFFF);

		std::vector<uint32_t> results = m_machine.Words(baseA + symbolA("results"), 16);
		// The entries that hold whatever the start arguments are; those that depend on them follow
		// below.
		for(const auto& expected : ExpectedResultsOfModuleA(a, baseA))
		{
			EXPECT_EQ(expected.second, results[expected.first]) << expected.first;
		}
		// The path and two arguments.
		EXPECT_EQ(3U, results[7]);
		EXPECT_EQ(1U, results[8]);
		EXPECT_EQ(1U, results[10]);

		// b.irx's call went into a.irx's export and back after its own jal.
		uint32_t baseB = modules.back().begin;
		// Started without arguments: argc 1, the path alone.
		std::vector<uint32_t> resultsB = m_machine.Words(baseB + CModuleImageWriter::FindSymbol(b, "results"), 4);
		EXPECT_EQ((std::vector<uint32_t>{5, 0x600D, 1, 0}), resultsB);
		EXPECT_EQ("host:mods/b.irx", String(baseB + CModuleImageWriter::FindSymbol(b, "arguments")));
		uint32_t returnAddress = m_machine.Word(baseA + symbolA("last_return"));
		// Even a jal in the first word of b.irx would return to baseB + 8, so a lower address
		// can't belong to it.
		ASSERT_GE(returnAddress, baseB + 8);
		ASSERT_LT(returnAddress, modules.back().end);
		// The call is two words before its return address, with the delay slot between. A jal has
		// 3 in its top six bits.
		EXPECT_EQ(3U, m_machine.Word(returnAddress - 8) >> 26) << "no jal before the return address";
	}
}
