#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "framework/Config.h"
#include "framework/ElfFile.h"
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/MemoryStateFile.h"
#include "framework/state/RegisterStateFile.h"
#include "framework/state/StructCollectionStateFile.h"
#include "framework/xml/Parser.h"
#include "iop/SubSystem.h"
#include "iop/bios/IopBios.h"
#include "mips/BasicBlock.h"
#include "mips/MemoryMap.h"
#include "ps2/PS2VM.h"
#include "ps2/Ps2Const.h"
#include "ps2/disc/ISO9660.h"
#include "ps2/disc/IszImageStream.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/framework/xml/ParsedTreeCheck.h"
#include "tests/gs/GSHandlerStub.h"
#include "tests/iop/FakeIopBios.h"
#include "tests/ps2/MachineTestSupport.h"
#include "tests/ps2/disc/IszWriter.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/saves/Icon.h"
#include "ui_win32/saves/Save.h"
#include "ui_win32/saves/SaveImporter.h"
#include "g_mutationDisc.h"
#include "g_vblankCounter.h"

using namespace Framework;

// Every reader of files from outside, fed thousands of mutated copies of
// well-formed inputs: each must be read, or refused with one of the reader's
// own errors, and what is read must keep the reader's rules. The machine
// reads what a guest gives it too: DMA chains and code. The sanitizer build
// runs this as well, so a read outside a buffer fails it.
namespace
{
	typedef std::vector<uint8_t> Bytes;

	const int INPUTS_PER_READER = 4000;
	// What a reader gives for an input it takes.
	const char* const READ = "read";

	struct READER
	{
		const char* name;
		// Well-formed inputs, the starting points of the mutations.
		std::function<std::vector<Bytes>()> samples;
		// Reads one input and checks what came out; returns READ or another
		// outcome of its own, or throws the reader's error.
		std::function<std::string(const Bytes&)> read;
		// Every outcome and error text the reader may give.
		std::set<std::string> outcomes;
		// A machine's read runs it for a few passes: fewer inputs.
		int inputs = INPUTS_PER_READER;
	};

	Bytes BytesOf(const std::string& text)
	{
		return Bytes(text.begin(), text.end());
	}

	std::string TextOf(const uint8_t* data, size_t size)
	{
		return std::string(reinterpret_cast<const char*>(data), size);
	}

	std::string Written(CZipFile& member)
	{
		CMemStream stream;
		member.Write(stream);
		return TextOf(stream.GetBuffer(), stream.GetSize());
	}

	// The same inputs on every run and in both builds: mt19937's sequence is
	// fixed by the standard, and only its raw output is used.
	class CMutator
	{
	public:
		explicit CMutator(uint32_t seed)
		    : m_random(seed)
		{
		}

		// One to four edits of a randomly chosen sample.
		Bytes Mutate(const std::vector<Bytes>& samples)
		{
			Bytes input = samples[Below(static_cast<uint32_t>(samples.size()))];
			for(uint32_t edits = 1 + Below(4); edits != 0; edits--)
			{
				Edit(input);
			}
			return input;
		}

	private:
		uint32_t Below(uint32_t limit)
		{
			return (limit == 0) ? 0 : static_cast<uint32_t>(m_random() % limit);
		}

		// Mostly short ranges: a long one leaves too little to read.
		uint32_t RangeLength(size_t size)
		{
			uint32_t limit = static_cast<uint32_t>(std::min<size_t>(size, Below(8) == 0 ? size : 16));
			return 1 + Below(limit);
		}

		void Edit(Bytes& input)
		{
			// Bytes that end or start the text formats' parts.
			static const uint8_t tokens[] = {0x00, 0xFF, 0x7F, 0x80, ' ', '<', '>', '/',
			                                 '"',  '=',  '&',  ';',  '!', '?', '-'};
			uint32_t size = static_cast<uint32_t>(input.size());
			uint32_t operation = Below(7);
			if(size == 0)
			{
				operation = 5;
			}
			switch(operation)
			{
			case 0:
				input[Below(size)] ^= static_cast<uint8_t>(1 << Below(8));
				break;
			case 1:
				input[Below(size)] = tokens[Below(std::size(tokens))];
				break;
			case 2:
			{
				// A count, size or offset field of the binary formats at its
				// limits, or pointing at the input's end.
				const uint32_t values[] = {0,      1,          0x7F,       0x80,       0xFF, 0x7FFF,   0x8000,
				                           0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, size, size - 1, m_random()};
				uint32_t value = values[Below(std::size(values))];
				uint32_t width = (Below(2) == 0) ? 2 : 4;
				uint32_t offset = Below(size);
				for(uint32_t i = 0; i < width && offset + i < size; i++)
				{
					input[offset + i] = static_cast<uint8_t>(value >> (8 * i));
				}
				break;
			}
			case 3:
			{
				uint32_t length = RangeLength(size);
				uint32_t start = Below(size - length + 1);
				input.erase(input.begin() + start, input.begin() + start + length);
				break;
			}
			case 4:
			{
				uint32_t length = RangeLength(size);
				uint32_t start = Below(size - length + 1);
				Bytes copy(input.begin() + start, input.begin() + start + length);
				input.insert(input.begin() + Below(size + 1), copy.begin(), copy.end());
				break;
			}
			case 5:
			{
				uint32_t position = Below(size + 1);
				for(uint32_t count = 1 + Below(8); count != 0; count--)
				{
					input.insert(input.begin() + position, static_cast<uint8_t>(m_random()));
				}
				break;
			}
			case 6:
				input.resize(Below(size));
				break;
			}
		}

		std::mt19937 m_random;
	};

	// ELF: the headers are copied from the image; every table entry the
	// reader hands out and every name it matches lies inside the image.
	std::string ReadElf(const Bytes& input)
	{
		CPtrStream stream(input.data(), input.size());
		CElfFile elf(stream);
		const ELFHEADER& header = elf.GetHeader();
		EXPECT_EQ(0, memcmp(&header, input.data(), sizeof(header)));
		EXPECT_EQ(input.size(), elf.GetImageSize());
		for(unsigned int i = 0; i < header.e_phnum; i++)
		{
			EXPECT_NE(nullptr, elf.GetProgram(i));
		}
		EXPECT_EQ(nullptr, elf.GetProgram(header.e_phnum));
		EXPECT_EQ(nullptr, elf.GetSection(header.e_shnum));
		for(const char* name : {".text", ".symtab", ".strtab", ".shstrtab", ""})
		{
			const ELFSECTIONHEADER* section = elf.FindSection(name);
			if(section == nullptr)
			{
				continue;
			}
			ptrdiff_t index = section - elf.GetSection(0);
			EXPECT_TRUE(index >= 0 && index < header.e_shnum) << name;
			// The name and its terminator, inside the name table and the image.
			const ELFSECTIONHEADER* names = elf.GetSection(header.e_shstrndx);
			uint64_t nameStart = names ? static_cast<uint64_t>(names->sh_offset) + section->sh_name : 0;
			uint64_t nameEnd = nameStart + strlen(name) + 1;
			bool inside =
			    names && nameEnd <= static_cast<uint64_t>(names->sh_offset) + names->sh_size && nameEnd <= input.size();
			EXPECT_TRUE(inside) << name;
			EXPECT_TRUE(inside && memcmp(input.data() + nameStart, name, strlen(name) + 1) == 0) << name;
		}
		if(const uint8_t* symbols = elf.GetSymbolTable())
		{
			const ELFSECTIONHEADER* table = elf.FindSection(".symtab");
			EXPECT_EQ(elf.GetImage() + table->sh_offset, symbols);
			EXPECT_LE(static_cast<uint64_t>(table->sh_offset) + table->sh_size, input.size());
		}
		return READ;
	}

	std::string ReadXml(const Bytes& input)
	{
		CPtrStream stream(input.data(), input.size());
		std::unique_ptr<Xml::CNode> root(Xml::CParser::Parse(stream));
		if(!root)
		{
			return "syntax error";
		}
		EXPECT_EQ("", TestSupport::FindParsedTreeFault(root.get()));
		return READ;
	}

	// The store syncs its file to the disk at every save: in a folder in
	// memory the row takes a second instead of ten. Under Wine, Z: is the
	// Linux root.
	std::filesystem::path MemoryFolder()
	{
#ifdef _WIN32
		const std::filesystem::path memory = "Z:/dev/shm";
#else
		const std::filesystem::path memory = "/dev/shm";
#endif
		std::error_code error;
		return std::filesystem::is_directory(memory, error) ? memory : std::filesystem::temp_directory_path();
	}

	const char* const CONFIG_NAMES[] = {"ps2.frameskip", "ui.pausewhenfocuslost", "ps2.host.directory", "x"};

	// The store never fails on its file. A preference is found as the type
	// it has, a declaration never replaces a loaded one, and the file the
	// store writes reads back as itself.
	std::string ReadConfig(const Bytes& input)
	{
		static TestSupport::CTempDirectory folder(MemoryFolder());
		const auto path = folder.Path() / "Config.xml";
		TestSupport::WriteFile(path, TextOf(input.data(), input.size()));
		bool kept = false;
		{
			CConfig config(path);
			for(const char* name : CONFIG_NAMES)
			{
				auto preference = config.FindPreference(name);
				kept |= (preference != nullptr);
				auto type = preference ? preference->GetType() : -1;
				EXPECT_EQ(type == CConfig::TYPE_INTEGER, config.FindIntegerPreference(name) != nullptr) << name;
				EXPECT_EQ(type == CConfig::TYPE_BOOLEAN, config.FindBooleanPreference(name) != nullptr) << name;
				EXPECT_EQ(type == CConfig::TYPE_STRING, config.FindStringPreference(name) != nullptr) << name;
			}
			auto before = config.FindPreference("ps2.frameskip");
			config.DeclareIntegerPreference("ps2.frameskip", 7);
			auto after = config.FindPreference("ps2.frameskip");
			if(before)
			{
				EXPECT_EQ(before, after);
			}
			else
			{
				auto declared = config.FindIntegerPreference("ps2.frameskip");
				EXPECT_TRUE(declared && declared->GetValue() == 7);
			}
		}
		std::string saved = TestSupport::ReadFile(path);
		{
			CConfig again(path);
		}
		EXPECT_EQ(saved, TestSupport::ReadFile(path));
		return kept ? READ : "nothing kept";
	}

	std::vector<Bytes> ConfigSamples()
	{
		static TestSupport::CTempDirectory folder;
		const auto path = folder.Path() / "Config.xml";
		{
			CConfig config(path);
			config.DeclareIntegerPreference("ps2.frameskip", -3);
			config.DeclareBooleanPreference("ui.pausewhenfocuslost", true);
			config.DeclareStringPreference("ps2.host.directory", "C:/a & \"b\" <c>");
		}
		// Hand-written forms: a declaration, a comment, names in other
		// cases, a repeated name, entries without Type or Value.
		std::string handWritten = "<?xml version=\"1.0\"?>\r\n<config><!-- kept -->"
		                          "<preference Name=\"x\" Type=\"boolean\" Value=\"false\"/>"
		                          "<Preference Name=\"x\" Type=\"integer\" Value=\"4\" />"
		                          "<Preference Name=\"ps2.frameskip\" Value=\"2\" />"
		                          "<Preference Name=\"ui.pausewhenfocuslost\" Type=\"string\" />"
		                          "<Preference Name=\"ps2.host.directory\" Type=\"string\" Value=\"&amp;&lt;\" />"
		                          "</config>";
		return {BytesOf(TestSupport::ReadFile(path)), BytesOf(handWritten)};
	}

	// The contents of the members in the zip samples: whatever reads
	// without an error must be one of them (each is checked against the
	// CRC and size of its directory entry).
	const std::vector<std::string>& ZipContents()
	{
		static const std::vector<std::string> contents = []()
		{
			std::string ram;
			for(int i = 0; i < 3000; i++)
			{
				ram += static_cast<char>((i * 7) ^ (i >> 5));
			}
			return std::vector<std::string>{ram, "<RegisterFile />\r\n", "", std::string(500, 'z')};
		}();
		return contents;
	}

	std::vector<Bytes> ZipSamples()
	{
		const auto& contents = ZipContents();
		const char* const names[] = {"gs/ram", "gs/regs.xml", "empty", "z"};
		std::vector<Bytes> samples;
		for(size_t first : {0, 3})
		{
			CMemStream stream;
			CZipArchiveWriter writer;
			for(size_t i = first; i < contents.size(); i++)
			{
				writer.AddFile(new CMemoryStateFile(names[i], contents[i].data(), contents[i].size()));
			}
			writer.Write(stream);
			samples.emplace_back(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
		}
		return samples;
	}

	std::string ReadMember(CZipArchiveReader& reader, const std::string& name)
	{
		auto stream = reader.OpenMember(name.c_str());
		std::string contents;
		char buffer[1024];
		while(uint64_t count = stream->Read(buffer, sizeof(buffer)))
		{
			contents.append(buffer, static_cast<size_t>(count));
		}
		return contents;
	}

	// Every listed member is read; the first error met is the outcome.
	std::string ReadZip(const Bytes& input)
	{
		CPtrStream stream(input.data(), input.size());
		CZipArchiveReader reader(stream);
		auto names = reader.ListMemberNames(".*");
		EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
		const auto& contents = ZipContents();
		std::string outcome = READ;
		for(const auto& name : names)
		{
			EXPECT_FALSE(name.empty());
			try
			{
				std::string member = ReadMember(reader, name);
				EXPECT_NE(std::find(contents.begin(), contents.end(), member), contents.end())
				    << name << " read as " << member.size() << " bytes that no member holds";
			}
			catch(const std::runtime_error& error)
			{
				if(outcome == READ)
				{
					outcome = error.what();
				}
				// Names are asked for as C strings: one holding a NUL byte is
				// listed but can't be opened.
				if(outcome == "File not found.")
				{
					EXPECT_NE(std::string::npos, name.find('\0'));
				}
				// A failed member leaves the reader unlocked.
				EXPECT_NE("Stream already locked.",
				          TestSupport::RuntimeErrorOf([&]() { reader.OpenMember(name.c_str()); }));
			}
		}
		return outcome;
	}

	// State members: what is read is written again in the members' own
	// form, and that reads back as exactly the same member.
	template <typename Member> std::string ReadStateMember(const Bytes& input)
	{
		CPtrStream stream(input.data(), input.size());
		Member member(stream);
		std::string written = Written(member);
		CPtrStream writtenStream(written.data(), written.size());
		Member again(writtenStream);
		EXPECT_EQ(written, Written(again));
		return READ;
	}

	std::vector<Bytes> RegisterFileSamples()
	{
		CRegisterStateFile file("regs");
		file.SetRegister32("PC", 0x00100008);
		file.SetRegister64("A&<\">", 0x0123456789ABCDEFULL);
		std::string handWritten = "<RegisterFile><Register Name=\"wide\" Value=\"0123456789ABCDEF0123456789ABCDEF\"/>"
		                          "<Register Name=\"short\" Value=\"1F\"/><Register Name=\"none\"/>"
		                          "<Register Name=\"bad\" Value=\"XYZ\"/></RegisterFile>";
		return {BytesOf(Written(file)), BytesOf(handWritten)};
	}

	std::vector<Bytes> StructCollectionSamples()
	{
		CStructCollectionStateFile collection("structs");
		CStructFile thread;
		thread.SetRegister32("status", 2);
		thread.SetRegister32("pc", 0x00100000);
		collection.InsertStruct("thread0", thread);
		collection.InsertStruct("thread \"1\"", CStructFile());
		std::string handWritten = "<StructCollection><Struct Name=\"a\"><Field Name=\"f\" Value=\"00000001\"/>"
		                          "<Field Value=\"2\"/></Struct><Struct><Field Name=\"g\" Value=\"3\"/></Struct>"
		                          "<Struct Name=\"b\"><Field Name=\"h\" Value=\"G\"/></Struct></StructCollection>";
		return {BytesOf(Written(collection)), BytesOf(handWritten)};
	}

	// Disc images: the input is the image from its volume descriptor on
	// (sector 16; the sectors before it hold nothing the reader looks at).
	// Every file found reads no more than its length, the reads ending at
	// the file's or the image's end.
	const uint32_t DISC_SYSTEM_AREA = 16 * CISO9660::BLOCK_SIZE;
	const char* const DISC_PATHS[] = {"SYSTEM.CNF",       "/README",          "DATA/FILE.BIN;1", "\\DATA/SUB/F0.TXT",
	                                  "DATA/SUB/F19.TXT", "data/sub/f10.txt", "DATA/SUB",        "MISSING/X"};

	uint64_t ReadFile(Framework::CStream& file)
	{
		uint8_t buffer[700];
		uint64_t total = 0;
		while(uint64_t count = file.Read(buffer, sizeof(buffer)))
		{
			EXPECT_LE(count, sizeof(buffer));
			total += count;
		}
		return total;
	}

	std::string ReadIso(const Bytes& input)
	{
		Bytes image(DISC_SYSTEM_AREA, 0);
		image.insert(image.end(), input.begin(), input.end());
		CISO9660 iso(std::make_unique<CPtrStream>(image.data(), image.size()));
		bool found = false;
		for(const char* path : DISC_PATHS)
		{
			ISO9660::CDirectoryRecord record;
			if(!iso.GetFileRecord(path, record))
			{
				EXPECT_EQ(nullptr, iso.Open(path)) << path;
				continue;
			}
			found = true;
			EXPECT_FALSE(record.IsDirectory()) << path;
			auto file = iso.Open(path);
			EXPECT_NE(nullptr, file) << path;
			if(!file)
			{
				continue;
			}
			uint64_t total = ReadFile(*file);
			uint64_t start = static_cast<uint64_t>(record.GetPosition()) * CISO9660::BLOCK_SIZE;
			uint64_t inImage = (start < image.size()) ? image.size() - start : 0;
			EXPECT_LE(total, std::min<uint64_t>(record.GetDataLength(), inImage)) << path;
			EXPECT_EQ(total, file->Tell()) << path;
			EXPECT_TRUE(file->IsEOF()) << path;
		}
		uint8_t sector[CISO9660::BLOCK_SIZE];
		for(uint64_t block : {uint64_t(16), uint64_t(image.size() / CISO9660::BLOCK_SIZE), ~0ULL})
		{
			iso.ReadBlock(block, sector);
		}
		return found ? READ : "nothing found";
	}

	std::vector<Bytes> IsoSamples()
	{
		return {Bytes(g_mutationDisc + DISC_SYSTEM_AREA, g_mutationDisc + g_mutationDisc_SIZE)};
	}

	// .isz images: everything the stream gives is read, up to a limit (a
	// header may claim terabytes of zero blocks); no read gives more than
	// the image's size.
	const uint64_t ISZ_READ_LIMIT = 0x100000;

	std::string ReadIsz(const Bytes& input)
	{
		CIszImageStream stream(std::make_unique<CPtrStream>(input.data(), input.size()));
		uint64_t size = stream.GetLength();
		uint8_t buffer[3000];
		uint64_t total = 0;
		while(total < ISZ_READ_LIMIT)
		{
			uint64_t count = stream.Read(buffer, sizeof(buffer));
			if(count == 0)
			{
				break;
			}
			EXPECT_LE(count, sizeof(buffer));
			total += count;
		}
		EXPECT_LE(total, size);
		EXPECT_EQ(total, stream.Tell());
		// From the end, nothing more.
		stream.Seek(0, Framework::FromEnd);
		EXPECT_EQ(size, stream.Tell());
		EXPECT_EQ(0U, stream.Read(buffer, sizeof(buffer)));
		return READ;
	}

	std::vector<Bytes> IszSamples()
	{
		using namespace IszWriter;
		const uint32_t blockSize = 4 * CISO9660::BLOCK_SIZE;
		Bytes image(3 * blockSize);
		for(size_t i = 0; i < image.size(); i++)
		{
			image[i] = static_cast<uint8_t>((i % 251) ^ (i >> 10));
		}
		std::fill(image.begin() + blockSize, image.begin() + 2 * blockSize, 0);
		auto block = [&](size_t index, MODE mode)
		{ return MakeBlock(mode, image.data() + index * blockSize, blockSize); };
		LAYOUT layout;
		layout.totalSectors = 11;
		layout.blockSize = blockSize;
		return {Write(layout, {block(0, MODE_ZLIB), block(1, MODE_ZERO), block(2, MODE_BZ2)}),
		        Write(layout, {block(2, MODE_BZ2), block(0, MODE_ZLIB), block(1, MODE_ZLIB)}),
		        Compress(Bytes(image.begin(), image.begin() + blockSize), 2 * CISO9660::BLOCK_SIZE, MODE_DATA)};
	}

	// The machine's reads: what a guest hands it goes into a machine made as
	// the machine tests make it, held for the row's whole run, which then
	// runs a few passes. Each input leaves it paused and reset.
	const unsigned int MACHINE_PASSES = 3;
	const int MACHINE_INPUTS = 600;
	// A pass that failed: the machine printed it and paused.
	const char* const REPORTED = "PS2VM: ";

	void WriteWords(uint8_t* memory, std::initializer_list<uint32_t> words)
	{
		for(uint32_t word : words)
		{
			memcpy(memory, &word, sizeof(word));
			memory += sizeof(word);
		}
	}

	// Runs passes until one fails. Gives READ when all of them ran, else the
	// text the machine reported the failure with: the last line the failed
	// pass printed.
	std::string RunMachine(CPS2VM& machine, const std::function<void()>& afterPass)
	{
		testing::internal::CaptureStdout();
		bool paused = false;
		for(unsigned int pass = 0; pass < MACHINE_PASSES && !paused; pass++)
		{
			EXPECT_EQ(CPS2VM::PASS_RAN, machine.RunPass());
			afterPass();
			paused = (machine.GetStatus() != CVirtualMachine::RUNNING);
		}
		std::string output = testing::internal::GetCapturedStdout();
		if(!paused)
		{
			return READ;
		}
		size_t line = output.rfind(REPORTED);
		if(line == std::string::npos)
		{
			return "paused without a report";
		}
		line += strlen(REPORTED);
		return REPORTED + output.substr(line, output.find("\r\n", line) - line);
	}

	// DMA chains. The input: a header of four words, then the chain's
	// memory, from EE RAM 0x10000 or the scratchpad's start. Header word 0
	// picks the channel (low byte), the memory (bit 8) and the scratchpad
	// address (high half, in quadwords); words 1 to 3 go to CHCR, QWC and
	// MADR, TADR points at the chain.
	struct DMA_CHANNEL
	{
		uint32_t number;
		uint32_t registers;
	};
	const DMA_CHANNEL DMA_CHANNELS[] = {{2, 0x1000A000}, {8, 0x1000D000}, {9, 0x1000D400}};
	enum : uint32_t
	{
		REG_MADR = 0x10,
		REG_QWC = 0x20,
		REG_TADR = 0x30,
		REG_SADR = 0x80,
		CHAIN_RAM = 0x10000,
		CHAIN_RAM_SIZE = 0x10000,
		// The EE waits in a block that branches to itself, in BIOS memory,
		// which no transfer reaches.
		LOOP_ADDRESS = 0x1FFFFF00,
	};
	const char* const CHAIN_BUSY = "busy";
	const char* const CHAIN_NOT_STARTED = "not started";

	struct DMA_MACHINE
	{
		std::unique_ptr<CPS2VM> machine;
		TestSupport::CGSHandlerStub* gs = nullptr;
	};

	DMA_MACHINE& DmaMachine()
	{
		static DMA_MACHINE held = []()
		{
			DMA_MACHINE made;
			made.machine = MachineTestSupport::MakeMachine();
			auto& gs = made.gs;
			made.machine->CreateGSHandler([&gs]() { return gs = new TestSupport::CGSHandlerStub(); });
			// b . / nop / jr ra / nop
			WriteWords(made.machine->GetBios() + (LOOP_ADDRESS - PS2::EE_BIOS_ADDRESS), {0x1000FFFF, 0, 0x03E00008, 0});
			return made;
		}();
		return held;
	}

	// The guest's stores start the channel; the passes go on with it. A chain
	// that never ends stays busy, the machine still pauses and resets, and
	// its registers read as the channel holds them.
	std::string ReadDmaChain(const Bytes& input)
	{
		DMA_MACHINE& held = DmaMachine();
		CPS2VM& machine = *held.machine;
		uint32_t header[4] = {};
		memcpy(header, input.data(), std::min(input.size(), sizeof(header)));
		const DMA_CHANNEL& channel = DMA_CHANNELS[(header[0] & 0xFF) % std::size(DMA_CHANNELS)];
		bool scratchpad = (header[0] & 0x100) != 0;
		uint8_t* memory = scratchpad ? machine.GetScratchPad() : machine.GetRam() + CHAIN_RAM;
		size_t room = scratchpad ? size_t(PS2::EE_SPR_SIZE) : size_t(CHAIN_RAM_SIZE);
		size_t size = std::min(input.size() - std::min(input.size(), sizeof(header)), room);
		if(size != 0)
		{
			memcpy(memory, input.data() + sizeof(header), size);
		}
		machine.GetEeContext().state.pc = LOOP_ADDRESS;
		machine.Resume();

		std::string outcome;
		testing::internal::CaptureStdout();
		try
		{
			uint32_t base = channel.registers;
			if(channel.number != 2)
			{
				machine.IOPortWriteHandler(base + REG_SADR, (header[0] >> 16) * 16);
			}
			machine.IOPortWriteHandler(base + REG_MADR, header[3]);
			machine.IOPortWriteHandler(base + REG_QWC, header[2]);
			machine.IOPortWriteHandler(base + REG_TADR, scratchpad ? 0x80000000 : CHAIN_RAM);
			machine.IOPortWriteHandler(base, header[1]);
		}
		catch(const std::exception& error)
		{
			outcome = error.what();
		}
		testing::internal::GetCapturedStdout();
		if(outcome.empty())
		{
			outcome = RunMachine(machine, []() {});
		}

		Dmac::CChannel& registers = machine.GetDmac().GetChannel(channel.number);
		uint32_t chcr = machine.IOPortReadHandler(channel.registers);
		EXPECT_EQ(registers.CHCR, chcr);
		if(outcome == READ)
		{
			if(chcr & Dmac::CChannel::CHCR_STR)
			{
				outcome = CHAIN_BUSY;
				// A chain left busy is one the passes go on with, or one in a
				// mode no transfer runs in.
				uint32_t mode = (chcr >> 2) & 3;
				EXPECT_TRUE(mode >= 2 || (mode == 1 && registers.IsStoppedAtLimit())) << std::hex << chcr;
			}
			else if((machine.GetDmac().GetDStat() & (1 << channel.number)) == 0)
			{
				outcome = CHAIN_NOT_STARTED;
			}
		}
		machine.Pause();
		EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
		machine.Reset();
		EXPECT_EQ(0U, machine.IOPortReadHandler(channel.registers));
		EXPECT_EQ(0U, machine.IOPortReadHandler(CDMAC::D_STAT_ADDRESS));
		EXPECT_FALSE(registers.IsStoppedAtLimit());
		// The stub keeps what it was handed: let it go.
		held.gs->Sync();
		held.gs->events.clear();
		held.gs->transfers.clear();
		return outcome;
	}

	Bytes ChainInput(uint32_t header0, uint32_t chcr, uint32_t qwc, uint32_t madr, std::vector<uint32_t> chain)
	{
		std::vector<uint32_t> words = {header0, chcr, qwc, madr};
		words.insert(words.end(), chain.begin(), chain.end());
		Bytes input(words.size() * 4);
		memcpy(input.data(), words.data(), input.size());
		return input;
	}

	std::vector<Bytes> DmaChainSamples()
	{
		// Tags: QWC in bits 0-15, ID in 28-30, the address in the second
		// word. At 0x10000: CNT with a GIF packet of two quadwords (a tag
		// for one A+D write, then PRIM = 6), NEXT to 0x10080; there REF
		// to the packet at 0x10010, CALL to 0x100C0, then END. At 0x100C0
		// a RET with no data.
		std::vector<uint32_t> gif(0x100 / 4);
		auto quadword = [&](uint32_t offset, std::initializer_list<uint32_t> words)
		{ std::copy(words.begin(), words.end(), gif.begin() + offset / 4); };
		quadword(0x00, {0x10000002, 0, 0, 0});
		quadword(0x10, {0x00008001, 0x10000000, 0xE, 0});
		quadword(0x20, {6, 0, 0x00, 0});
		quadword(0x30, {0x20000000, 0x10080, 0, 0});
		quadword(0x80, {0x30000002, 0x10010, 0, 0});
		quadword(0x90, {0x50000000, 0x100C0, 0, 0});
		quadword(0xA0, {0x70000000, 0, 0, 0});
		quadword(0xC0, {0x60000000, 0, 0, 0});
		// To the scratchpad: CNT with two quadwords, END with one. From it:
		// four quadwords to EE RAM 0x20000, a normal transfer.
		std::vector<uint32_t> toScratchpad = {0x10000002, 0, 0,          0, 1, 2, 3, 4,  5,  6,
		                                      7,          8, 0x70000001, 0, 0, 0, 9, 10, 11, 12};
		return {ChainInput(0, 0x105, 0, 0, gif), ChainInput(0x00010002, 0x105, 0, 0, toScratchpad),
		        ChainInput(0x101, 0x100, 4, 0x20000, {})};
	}

	// Guest code. The input: the words written at the PC, which the input's
	// length picks, so that most edits move the code to another one. The
	// PCs: user space, near the end of EE RAM, BIOS memory past the
	// kernel's code and near its end, then the kernel segments and the top
	// of the address space, which instruction fetches don't reach (they
	// read 0xCCCCCCCC there): the partition looks for a function's end up to
	// the last word, 0xFFFFFFFC.
	const uint32_t CODE_PCS[] = {0x00100000, 0x01FFFF00, 0x1FC04000, 0x1FFFFF00,
	                             0x80100000, 0xA0100000, 0xBFC04000, 0xFFFFBDE0};
	// The PCs where the code written is the code fetched.
	const size_t FETCHED_PCS = 4;
	// The most a block spans: the longest function the partition looks for.
	const uint32_t MAX_BLOCK_SPAN = 0x10000;

	CPS2VM& CodeMachine()
	{
		static std::unique_ptr<CPS2VM> machine = MachineTestSupport::MakeMachine();
		return *machine;
	}

	// Whatever the code does, each pass ends, no block wraps the address
	// space or spans more than a function's scan, and the machine pauses
	// and resets.
	std::string ReadCode(const Bytes& input)
	{
		CPS2VM& machine = CodeMachine();
		uint32_t pc = CODE_PCS[input.size() % std::size(CODE_PCS)];
		uint32_t physical = CPS2OS::TranslateAddress(nullptr, 0, pc);
		bool bios = physical >= PS2::EE_BIOS_ADDRESS;
		uint8_t* memory = bios ? machine.GetBios() + (physical - PS2::EE_BIOS_ADDRESS) : machine.GetRam() + physical;
		size_t room = bios ? PS2::EE_BIOS_ADDRESS + PS2::EE_BIOS_SIZE - physical : PS2::EE_RAM_SIZE - physical;
		// Bytes short of a word at the end are no code.
		size_t size = std::min(input.size() & ~size_t(3), room);
		// The BIOS memory outlives a reset: put back what was there.
		Bytes saved(memory, memory + size);
		if(size != 0)
		{
			memcpy(memory, input.data(), size);
		}
		MIPSCPUSTATE& state = machine.GetEeContext().state;
		state.pc = pc;
		machine.Resume();

		CMipsExecutor& executor = machine.GetEeExecutor();
		auto checkBlocks = [&]()
		{
			for(uint32_t address : {pc, state.pc})
			{
				if(CBasicBlock* block = executor.FindBlockAt(address))
				{
					uint32_t begin = block->GetBeginAddress();
					uint32_t end = block->GetEndAddress();
					EXPECT_LE(begin, end) << std::hex << address;
					EXPECT_LE(end - begin, MAX_BLOCK_SPAN) << std::hex << begin << "-" << end;
				}
			}
		};
		std::string outcome = RunMachine(machine, checkBlocks);

		machine.Pause();
		EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
		machine.Reset();
		EXPECT_EQ(0U, executor.GetBlockCount());
		if(size != 0)
		{
			memcpy(memory, saved.data(), size);
		}
		return outcome;
	}

	std::vector<Bytes> CodeSamples()
	{
		// A loop that counts in t0, stores it at 0x200000, reads the
		// quadword back, adds it across the lanes and stores it after,
		// moves it to the FPU and doubles it, reads Count, asks the kernel
		// for its heap's end, branches forward and goes round again. The
		// JR RA ends the function the first partition looks for.
		const uint32_t loop[] = {
		    0x25080001, // addiu t0, t0, 1
		    0x3C090020, // lui t1, 0x0020
		    0xAD280000, // sw t0, 0(t1)
		    0x792A0000, // lq t2, 0(t1)
		    0x71485408, // paddsw t2, t2, t0
		    0x7D2A0010, // sq t2, 16(t1)
		    0x44880000, // mtc1 t0, f0
		    0x46000040, // add.s f1, f0, f0
		    0x400B4800, // mfc0 t3, Count
		    0x2403003E, // addiu v1, zero, 0x3E
		    0x0000000C, // syscall
		    0x04010001, // bgez zero, over the next word
		    0x00000000, // nop
		    0x1000FFF2, // b to the loop's start
		    0x00000000, // nop
		    0x03E00008, // jr ra
		    0x00000000, // nop
		};
		std::vector<Bytes> samples;
		for(size_t index = 0; index < FETCHED_PCS; index++)
		{
			Bytes input(reinterpret_cast<const uint8_t*>(loop), reinterpret_cast<const uint8_t*>(loop) + sizeof(loop));
			while(input.size() % std::size(CODE_PCS) != index)
			{
				input.push_back(0);
			}
			samples.push_back(input);
		}
		return samples;
	}

	// IOP I/O. The input: records of three words (what to do, where, the
	// value), done through the IOP's address map. Bits 0-2 of the first
	// word pick a load or store of 4, 2 or 1 bytes (6 and 7: a slice of
	// IOP code, which the other row mutates), bits 8-15 the window the
	// address falls in.
	struct IOP_WINDOW
	{
		uint32_t base;
		uint32_t size;
	};
	const IOP_WINDOW IOP_WINDOWS[] = {
	    {0x1F801000, 0x1000},   // INTC, DMA, counters, the status register, the old sound set
	    {0x1F801080, 0x80},     // the DMA controller alone
	    {0x1F801500, 0x10},     // channel 8
	    {0x1F900000, 0x800},    // both cores of the new sound set
	    {0x1F800000, 0x400},    // the scratchpad
	    {0x00000000, 0x800000}, // IOP RAM and its mirrors
	    {0x1F801000, 0x9FF000}, // the whole I/O space
	    {0x00000000, 0},        // anywhere at all
	};
	const char* const IOP_LINES_RAISED = "lines raised";

	Iop::CSubSystem& IopSubSystem()
	{
		static std::unique_ptr<Iop::CSubSystem> iop = []()
		{
			auto made = std::make_unique<Iop::CSubSystem>();
			made->Reset();
			return made;
		}();
		return *iop;
	}

	// Whatever is loaded and stored, every access ends inside the IOP's
	// memories; the status register keeps its constant, and a reset puts
	// the devices back.
	std::string ReadIopIo(const Bytes& input)
	{
		Iop::CSubSystem& iop = IopSubSystem();
		CMemoryMap& map = *iop.m_cpu.memoryMap;
		testing::internal::CaptureStdout();
		uint32_t sum = 0;
		for(size_t offset = 0; offset + 12 <= input.size(); offset += 12)
		{
			uint32_t record[3];
			memcpy(record, input.data() + offset, sizeof(record));
			const IOP_WINDOW& window = IOP_WINDOWS[((record[0] >> 8) & 0xFF) % std::size(IOP_WINDOWS)];
			uint32_t address = window.base + (window.size != 0 ? record[1] % window.size : record[1]);
			uint32_t value = record[2];
			// A transfer's block count is the guest's; past a few blocks
			// it only repeats the same copies, so the row keeps it short.
			for(uint32_t bcr : {0x1F8010C4U, 0x1F801504U})
			{
				if(address == bcr)
				{
					value &= 0x000FFFFF;
				}
				else if(address == bcr + 2)
				{
					value &= 0xF;
				}
			}
			switch(record[0] & 7)
			{
			case 0:
				sum += map.GetWord(address);
				break;
			case 1:
				sum += map.GetHalf(address);
				break;
			case 2:
				sum += map.GetByte(address);
				break;
			case 3:
				map.SetWord(address, value);
				break;
			case 4:
				map.SetHalf(address, static_cast<uint16_t>(value));
				break;
			case 5:
				map.SetByte(address, static_cast<uint8_t>(value));
				break;
			default:
				sum += iop.ReadIoRegister(address) + iop.WriteIoRegister(address, value);
				break;
			}
		}
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(0x14802000U, map.GetWord(0x1F801814));
		std::string outcome = (iop.m_intc.GetStatus() != 0) ? IOP_LINES_RAISED : READ;
		iop.Reset();
		EXPECT_EQ(0U, iop.m_intc.GetStatus());
		EXPECT_EQ(0U, map.GetWord(0x1F8010F4));
		EXPECT_EQ(0U, map.GetWord(0x1F8010C8));
		EXPECT_EQ(3U, map.GetHalf(0x1F90033C));
		return outcome;
	}

	std::vector<Bytes> IopIoSamples()
	{
		// Mask lines 3 and 36, one block of 4 words from 0x1000 by channel
		// 4, read DICR and the status; BUFFER_ADDR and a word to the data
		// port; counter 0 in mode 0x58 with target 100; a word stored in
		// RAM and read through a mirror; the scratchpad; the status
		// register; both halves of the INTC status acknowledged.
		struct RECORD
		{
			uint32_t operation;
			uint32_t address;
			uint32_t value;
		};
		const RECORD records[] = {
		    {0x003, 0x074, 0x8},      {0x003, 0x07C, 0x10},       {0x103, 0x40, 0x1000}, {0x103, 0x44, 0x10004},
		    {0x103, 0x48, 0x1000201}, {0x100, 0x74, 0},           {0x000, 0x070, 0},     {0x004, 0xDA6, 0x1234},
		    {0x004, 0xDA8, 0xBEEF},   {0x001, 0xDA6, 0},          {0x003, 0x104, 0x58},  {0x003, 0x108, 100},
		    {0x303, 0x1A8, 0xF},      {0x503, 0x100, 0x12345678}, {0x500, 0x200100, 0},  {0x405, 0x3FF, 0x5A},
		    {0x700, 0x1F801814, 0},   {0x003, 0x070, 0},          {0x003, 0x078, 0},
		};
		static_assert(sizeof(RECORD) == 12, "three words a record");
		Bytes input(sizeof(records));
		memcpy(input.data(), records, sizeof(records));
		return {input};
	}

	// IOP code. The input: the words written at the PC, which the input's
	// length picks, run on the machine's IOP with a kernel that resumes
	// after each exception and acknowledges each interrupt. The PCs: IOP
	// RAM, its end and the ends of two mirrors (fetches past the last read
	// 0xCCCCCCCC), then places no fetch reaches: kseg0 (fetches are not
	// translated), the BIOS's place and the top of the address space.
	const uint32_t IOP_CODE_PCS[] = {0x00001000, 0x001FFF00, 0x003FFF00, 0x007FFF00,
	                                 0x80001000, 0x1FC00000, 0xFFFFFF00};
	// The PCs where the code written is the code fetched.
	const size_t IOP_FETCHED_PCS = 4;

	CPS2VM& IopCodeMachine()
	{
		static std::unique_ptr<CPS2VM> machine = MachineTestSupport::MakeMachine();
		return *machine;
	}

	std::string ReadIopCode(const Bytes& input)
	{
		CPS2VM& machine = IopCodeMachine();
		Iop::CSubSystem& iop = machine.GetIop();
		uint32_t pc = IOP_CODE_PCS[input.size() % std::size(IOP_CODE_PCS)];
		uint32_t physical = pc & 0x1FFFFFFF;
		if(physical < 0x00800000)
		{
			uint32_t offset = physical & (Iop::CSubSystem::IOP_RAM_SIZE - 1);
			size_t size = std::min<size_t>(input.size() & ~size_t(3), Iop::CSubSystem::IOP_RAM_SIZE - offset);
			if(size != 0)
			{
				memcpy(iop.m_ram + offset, input.data(), size);
			}
		}
		iop.SetBios(std::make_shared<IopTestSupport::CFakeIopBios>(iop));
		iop.m_cpu.state.pc = pc;
		machine.GetEeContext().state.pc = CPS2OS::BIOS_ADDRESS_IDLETHREAD;
		machine.Resume();

		CMipsExecutor& executor = iop.m_executor;
		auto checkBlocks = [&]()
		{
			for(uint32_t address : {pc, iop.m_cpu.state.pc})
			{
				if(CBasicBlock* block = executor.FindBlockAt(address))
				{
					uint32_t begin = block->GetBeginAddress();
					uint32_t end = block->GetEndAddress();
					EXPECT_LE(begin, end) << std::hex << address;
					EXPECT_LE(end - begin, MAX_BLOCK_SPAN) << std::hex << begin << "-" << end;
				}
			}
		};
		std::string outcome = RunMachine(machine, checkBlocks);

		machine.Pause();
		EXPECT_EQ(CVirtualMachine::PAUSED, machine.GetStatus());
		machine.Reset();
		EXPECT_EQ(0U, executor.GetBlockCount());
		// The reset puts the machine's own kernel back in the fake one's place.
		EXPECT_EQ(&machine.GetIopOs(), iop.GetBios().get());
		return outcome;
	}

	std::vector<Bytes> IopCodeSamples()
	{
		// A loop that counts in t0, stores it in RAM and reads it back
		// through a mirror, raises line 3 at the INTC's mask and polls
		// the status register, stores a half to the sound data port, makes
		// a module call and a SYSCALL, and goes round again. The JR RA
		// ends the function the first partition looks for.
		const uint32_t loop[] = {
		    0x25080001, // addiu t0, t0, 1
		    0x3C090020, // lui t1, 0x0020
		    0xAD280100, // sw t0, 0x100(t1)
		    0x8D2A0100, // lw t2, 0x100(t1)
		    0x3C0BBF80, // lui t3, 0xBF80
		    0x240C0008, // addiu t4, zero, 8
		    0xAD6C1074, // sw t4, 0x1074(t3)
		    0x8D6D1814, // lw t5, 0x1814(t3)
		    0xA5681DA8, // sh t0, 0x1DA8(t3)
		    0x24000004, // addiu zero, zero, 4 (a module call)
		    0x0000000C, // syscall
		    0x1000FFF4, // b to the loop's start
		    0x00000000, // nop
		    0x03E00008, // jr ra
		    0x00000000, // nop
		};
		std::vector<Bytes> samples;
		for(size_t index = 0; index < IOP_FETCHED_PCS; index++)
		{
			Bytes input(reinterpret_cast<const uint8_t*>(loop), reinterpret_cast<const uint8_t*>(loop) + sizeof(loop));
			while(input.size() % std::size(IOP_CODE_PCS) != index)
			{
				input.push_back(0);
			}
			samples.push_back(input);
		}
		return samples;
	}

	// IOP module calls with whatever arguments the guest gives: pointers
	// anywhere, sizes up to 4 GiB, ids of nothing. Each record (eight
	// words: module, function number, a0-a3, sp, an INTC line to raise)
	// goes through the kernel's import trap; the calls stay inside IOP RAM
	// (the sanitizer build checks that) and are served, or fail with the
	// kernel's own errors.
	const char* const IOP_MODULES[] = {"stdio",   "sysmem",  "sysclib", "thbase", "thsemap",
	                                   "thevent", "timrman", "intrman", "vblank"};
	const uint32_t IOP_TABLES_ADDRESS = 0x180000;
	const uint32_t IOP_TABLE_SIZE = 0x40;

	struct IOP_KERNEL
	{
		IOP_KERNEL()
		    : iop(std::make_unique<Iop::CSubSystem>())
		{
		}

		std::unique_ptr<Iop::CSubSystem> iop;
		std::shared_ptr<CIopBios> bios;
	};

	IOP_KERNEL& IopKernel()
	{
		static IOP_KERNEL kernel;
		return kernel;
	}

	void WriteIopWords(Iop::CSubSystem& iop, uint32_t address, std::initializer_list<uint32_t> words)
	{
		for(uint32_t word : words)
		{
			memcpy(iop.m_ram + address, &word, 4);
			address += 4;
		}
	}

	std::string ReadIopModuleCalls(const Bytes& input)
	{
		IOP_KERNEL& kernel = IopKernel();
		Iop::CSubSystem& iop = *kernel.iop;
		iop.Reset();
		kernel.bios = std::make_shared<CIopBios>(iop.m_cpu, iop.m_ram);
		iop.SetBios(kernel.bios);
		CIopBios& bios = *kernel.bios;
		bios.Reset();
		// Import tables, one per module, each with one stub.
		for(size_t module = 0; module < std::size(IOP_MODULES); module++)
		{
			uint32_t table = IOP_TABLES_ADDRESS + static_cast<uint32_t>(module) * IOP_TABLE_SIZE;
			WriteIopWords(iop, table, {0x41E00000, 0, 0x101});
			strncpy(reinterpret_cast<char*>(iop.m_ram + table + 12), IOP_MODULES[module], 8);
		}
		// What well-formed calls point at: a format, strings, parameter
		// blocks of CreateThread and CreateSemaphore.
		const char text[] = "%d <%s> %.4x %u\0abc\0";
		memcpy(iop.m_ram + 0x100200, text, sizeof(text));
		WriteIopWords(iop, 0x100300, {0, 0, 0x100800, 0x400, 10});
		WriteIopWords(iop, 0x100500, {0, 0, 1, 4});
		WriteIopWords(iop, 0x100800, {0x1000FFFF, 0});

		MIPSCPUSTATE& state = iop.m_cpu.state;
		// Checked after the capture ends, where a failure's text can be seen.
		std::string problems;
		testing::internal::CaptureStdout();
		std::string outcome = READ;
		try
		{
			for(size_t offset = 0; offset + 32 <= input.size(); offset += 32)
			{
				uint32_t record[8];
				memcpy(record, input.data() + offset, sizeof(record));
				uint32_t table = IOP_TABLES_ADDRESS + (record[0] % std::size(IOP_MODULES)) * IOP_TABLE_SIZE;
				uint32_t trap = table + 24;
				WriteIopWords(iop, table + 20, {0x03E00008, 0x24000000 | (record[1] & 0xFFFF)});
				for(unsigned int i = 0; i < 4; i++)
				{
					state.gpr[4 + i].w[0] = record[2 + i];
				}
				state.gpr[29].w[0] = record[6];
				state.cop0[COP0_EPC] = trap;
				state.pc = state.gpr[31].w[0];
				state.hasException = 1;
				bios.HandleException();
				if(record[7] < 64)
				{
					iop.m_intc.AssertLine(record[7]);
					iop.WriteIoRegister(record[7] < 32 ? 0x1F801074 : 0x1F80107C, 1U << (record[7] % 32));
					bios.HandleInterrupt();
				}
				// The kernel's tables lie in guest RAM, so a call may have
				// scribbled over them; the trap is served all the same, and
				// what the heap hands out lies inside it.
				if(state.hasException != 0)
				{
					problems += "record " + std::to_string(offset / 32) + ": exception still pending\n";
				}
				uint32_t size = record[3];
				uint32_t address = state.gpr[2].w[0];
				// (An earlier call may have renamed the table, too.)
				bool allocated = strncmp(reinterpret_cast<const char*>(iop.m_ram + table + 12), "sysmem", 8) == 0 &&
				                 (record[1] & 0xFFFF) == 4;
				if(allocated && address != 0 && (address < 0x10000 || size > 0x200000 - address))
				{
					problems += "record " + std::to_string(offset / 32) + ": block outside the heap\n";
				}
			}
		}
		catch(const std::runtime_error& error)
		{
			outcome = error.what();
		}
		testing::internal::GetCapturedStdout();
		EXPECT_EQ("", problems);
		return outcome;
	}

	std::vector<Bytes> IopModuleCallSamples()
	{
		const uint32_t records[][8] = {
		    {2, 12, 0x100000, 0x100200, 16, 0, 0x1000, 64},       // sysclib memcpy
		    {2, 14, 0x100040, 0x5A, 32, 0, 0x1000, 64},           // memset
		    {2, 19, 0x100100, 0x100200, 5, 0x10020F, 0x1000, 64}, // sprintf
		    {2, 30, 0x100140, 0x10020F, 8, 0, 0x1000, 64},        // strncpy
		    {2, 36, 0x10020F, 0, 16, 0, 0x1000, 64},              // strtol
		    {0, 4, 0x100200, 7, 0x10020F, 0x1A, 0x1000, 64},      // printf
		    {1, 4, 0, 0x100, 0, 0, 0x1000, 64},                   // AllocateMemory
		    {1, 5, 0x10000, 0, 0, 0, 0x1000, 64},                 // FreeMemory
		    {3, 4, 0x100300, 0, 0, 0, 0x1000, 64},                // CreateThread
		    {3, 6, 1, 0x55, 0, 0, 0x1000, 64},                    // StartThread
		    {3, 25, 1, 0, 0, 0, 0x1000, 64},                      // WakeupThread
		    {3, 33, 100, 0, 0, 0, 0x1000, 64},                    // DelayThread
		    {3, 34, 0x100400, 0, 0, 0, 0x1000, 64},               // GetSystemTime
		    {3, 40, 0x100400, 0x100410, 0x100414, 0, 0x1000, 64}, // SysClockToUSec
		    {4, 4, 0x100500, 0, 0, 0, 0x1000, 64},                // CreateSemaphore
		    {4, 8, 1, 0, 0, 0, 0x1000, 64},                       // WaitSemaphore
		    {4, 6, 1, 0, 0, 0, 0x1000, 64},                       // SignalSemaphore
		    {4, 5, 1, 0, 0, 0, 0x1000, 64},                       // DeleteSemaphore
		    {7, 4, 9, 0, 0x100800, 3, 0x1000, 64},                // RegisterIntrHandler
		    {7, 6, 9, 0, 0, 0, 0x1000, 9},                        // EnableIntrLine, line 9 raised
		    {7, 17, 0x100420, 0, 0, 0, 0x1000, 64},               // SuspendInterrupts
		    {7, 18, 1, 0, 0, 0, 0x1000, 64},                      // ResumeInterrupts
		    {6, 20, 2, 0, 0x100800, 4, 0x1000, 6},                // SetTimerCallback, line 6 raised
		    {8, 4, 0, 0, 0, 0, 0x1000, 64},                       // WaitVblankStart
		    {5, 4, 0, 0, 0, 0, 0x1000, 64},                       // thevent
		};
		Bytes input(sizeof(records));
		memcpy(input.data(), records, sizeof(records));
		return {input};
	}

	// icon.sys: a save is read or refused; its title fits the field and
	// its icon paths stay inside its folder.
	std::string ReadIconSys(const Bytes& input)
	{
		static TestSupport::CTempDirectory card(MemoryFolder());
		const auto folder = card.Path() / "SAVE";
		std::filesystem::create_directories(folder);
		TestSupport::WriteFile(folder / "icon.sys", TextOf(input.data(), input.size()));
		CSave save(folder);
		EXPECT_LE(save.GetName().size(), 68U);
		for(const auto& path : {save.GetNormalIconPath(), save.GetCopyingIconPath(), save.GetDeletingIconPath()})
		{
			EXPECT_TRUE(path.empty() || path.parent_path() == folder) << path;
		}
		return READ;
	}

	std::vector<Bytes> IconSysSamples()
	{
		return {SaveFixtures::IconSys("T\x82\xA0\x82\xA2 title", 4, "icon.ico", "copy.ico", "delete.ico")};
	}

	// Icons: what is read is whole, and the shape it is drawn with exists.
	std::string ReadIcon(const Bytes& input)
	{
		CPtrStream stream(input.data(), input.size());
		CIcon icon(stream);
		if(icon.GetShapeCount() != 0)
		{
			EXPECT_LT(icon.GetDrawnShape(), icon.GetShapeCount());
			float sum = 0;
			for(uint32_t vertex = 0; vertex < icon.GetVertexCount(); vertex++)
			{
				sum += icon.GetPosition(icon.GetDrawnShape(), vertex).x + icon.GetTexCoord(vertex).u;
			}
			(void)sum;
		}
		uint32_t texels = 0;
		for(int i = 0; i < CIcon::TEXTURE_TEXELS; i++)
		{
			texels |= icon.GetTexture()[i];
		}
		(void)texels;
		return READ;
	}

	std::vector<Bytes> IconSamples()
	{
		using namespace SaveFixtures;
		Bytes raw = SmallIcon();
		// Two shapes, two frames, and a compressed texture of each kind of run.
		Bytes compressed;
		Append32(compressed, 14);
		for(uint16_t word : {3, 0x1234, 0xFFFE, 0xAAAA, 0xBBBB, 0, 0x5555, 0xFFFF, 0x8000})
		{
			Append16(compressed, word);
		}
		Bytes animated = Icon(2, 12, {{{1, 2, 3, 4, 5, 6}, 7, 8}, {{-1, -2, -3, -4, -5, -6}, 9, 10}},
		                      {{1, {{0.0f, 1.0f}, {2.0f, 3.0f}}}, {0, {{1.0f, 0.5f}}}}, compressed);
		return {raw, animated};
	}

	// Dumps: whatever an import writes lies inside the card folder. A name
	// may clash with what an earlier entry made (a file where a folder is
	// wanted): the file system's error, whose text names the path.
	std::string ReadDump(const Bytes& input)
	{
		static TestSupport::CTempDirectory scratch(MemoryFolder());
		const auto card = scratch.Path() / "mc0";
		std::filesystem::remove_all(card);
		int questions = 0;
		std::string outcome = READ;
		try
		{
			CPtrStream stream(input.data(), input.size());
			CSaveImporter::ImportSave(stream, card,
			                          [&](const std::string&) {
				                          return (questions++ % 2 == 0) ? CSaveImporter::OVERWRITE_YES
				                                                        : CSaveImporter::OVERWRITE_NO;
			                          });
		}
		catch(const std::filesystem::filesystem_error&)
		{
			outcome = "file system error";
		}
		for(const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path()))
		{
			auto relative = entry.path().lexically_relative(scratch.Path());
			EXPECT_EQ("mc0", relative.begin()->string()) << entry.path();
		}
		return outcome;
	}

	std::vector<Bytes> PsuSamples()
	{
		using namespace SaveFixtures;
		Bytes twice = Psu("SAVE", {{"a", "first"}});
		Bytes again = Psu("SAVE", {{"a", "second"}, {"b", std::string(1024, 'b')}});
		twice.insert(twice.end(), again.begin(), again.end());
		return {Psu("BESLES-1", {{"icon.sys", "PS2D"}, {"data", std::string(1500, 'd')}, {"empty", ""}}), twice};
	}

	std::vector<Bytes> XpsSamples()
	{
		using namespace SaveFixtures;
		return {Xps({{"BASLUS-1", true, ""},
		             {"icon.sys", false, "PS2D", 82},
		             {"data", false, std::string(700, 'd')},
		             {"SUB", true, ""},
		             {"a", false, "x", 90}})};
	}

	// One row per reader.
	const std::vector<READER>& Readers()
	{
		static const std::vector<READER> readers = {
		    {"Elf",
		     []() { return std::vector<Bytes>{Bytes(g_vblankCounter, g_vblankCounter + g_vblankCounter_SIZE)}; },
		     ReadElf,
		     {READ, "This file isn't a valid ELF file.",
		      "This ELF file format is not supported. Only 32-bits LSB ordered ELFs are supported."}},
		    {"Xml",
		     []()
		     {
			     return std::vector<Bytes>{
			         BytesOf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Config a=\"1 &lt; 2\" b=\"x\">"
			                 "<!-- note -->\r\n\t<Preference Name=\"n\" Type=\"string\" Value=\"&quot;&amp;&apos;\" />"
			                 "\r\n\t<Text>A&amp;B</Text><Empty></Empty><a><b/></A></Config>\r\n")};
		     },
		     ReadXml,
		     {READ, "syntax error"}},
		    {"Config", ConfigSamples, ReadConfig, {READ, "nothing kept"}},
		    {"Zip",
		     ZipSamples,
		     ReadZip,
		     {READ, "No directory header found in stream.", "Error while reading directory entry.",
		      "Error in zip archive.", "Unsupported compression method.", "Error occured while inflating.",
		      "File not found."}},
		    {"RegisterFile",
		     RegisterFileSamples,
		     ReadStateMember<CRegisterStateFile>,
		     {READ, "Invalid register file."}},
		    {"StructCollection",
		     StructCollectionSamples,
		     ReadStateMember<CStructCollectionStateFile>,
		     {READ, "Invalid struct collection."}},
		    {"Iso",
		     IsoSamples,
		     ReadIso,
		     {READ, "nothing found", "Invalid ISO9660 Volume Descriptor.",
		      "ISO9660 path table runs past the end of the image."}},
		    {"Isz",
		     IszSamples,
		     ReadIsz,
		     {READ, "Image header is incomplete.", "Block Descriptor Table not present.",
		      "Unsupported block descriptor size.", "Unsupported block size.",
		      "Block Descriptor Table runs past the end of the file.", "Trying to read past eof.",
		      "Invalid zero block.", "Invalid data block.", "Error decompressing zlib block.",
		      "Error decompressing bz2 block.", "Stored block is larger than the block size.",
		      "Block data runs past the end of the file."}},
		    {"DmaChain", DmaChainSamples, ReadDmaChain, {READ, CHAIN_BUSY, CHAIN_NOT_STARTED}, MACHINE_INPUTS},
		    {"GuestCode",
		     CodeSamples,
		     ReadCode,
		     {READ, "PS2VM: Illegal instruction.", "PS2VM: Not a SYSCALL.", "PS2VM: Not implemented.",
		      "PS2VM: Need to check that case."},
		     MACHINE_INPUTS},
		    {"IopIo", IopIoSamples, ReadIopIo, {READ, IOP_LINES_RAISED}},
		    {"IopCode", IopCodeSamples, ReadIopCode, {READ, "PS2VM: Illegal instruction."}, MACHINE_INPUTS},
		    {"IopModuleCalls",
		     IopModuleCallSamples,
		     ReadIopModuleCalls,
		     {READ, "Invalid thread state.", "Thread isn't running.", "Thread not waiting (inconsistent state)."}},
		    {"IconSys", IconSysSamples, ReadIconSys, {READ, "Invalid 'icon.sys' file."}},
		    {"Icon",
		     IconSamples,
		     ReadIcon,
		     {READ, "Invalid icon file", "Unknown texture format.", "Invalid icon file (Animation Header Broken)."}},
		    {"Psu",
		     PsuSamples,
		     ReadDump,
		     {READ, "Unknown input file format.", "Invalid entry type encountered.", "Error while writing to stream.",
		      "file system error"}},
		    {"Xps",
		     XpsSamples,
		     ReadDump,
		     {READ, "Unknown input file format.", "Invalid X-Port save file.", "Error while writing to stream.",
		      "file system error"}},
		};
		return readers;
	}

	// From the row's name, so that a new row changes no other row's inputs.
	uint32_t SeedOf(const char* name)
	{
		uint32_t seed = 2166136261u;
		for(; *name != 0; name++)
		{
			seed = (seed ^ static_cast<uint8_t>(*name)) * 16777619u;
		}
		return seed;
	}

	std::string OutcomeOf(const READER& reader, const Bytes& input)
	{
		try
		{
			return reader.read(input);
		}
		catch(const std::exception& error)
		{
			return error.what();
		}
	}

	std::string HexDump(const Bytes& input)
	{
		std::string text;
		char digits[4];
		for(uint8_t byte : input)
		{
			snprintf(digits, sizeof(digits), "%02X", byte);
			text += digits;
		}
		return text;
	}

	class MutationTest : public testing::TestWithParam<size_t>
	{
	};
}

TEST_P(MutationTest, EveryInputIsReadOrRefusedWithTheReadersError)
{
	const READER& reader = Readers()[GetParam()];
	auto samples = reader.samples();
	for(const auto& sample : samples)
	{
		ASSERT_EQ(READ, OutcomeOf(reader, sample));
	}
	CMutator mutator(SeedOf(reader.name));
	std::map<std::string, int> counts;
	for(int i = 0; i < reader.inputs; i++)
	{
		Bytes input = mutator.Mutate(samples);
		std::string outcome = OutcomeOf(reader, input);
		EXPECT_EQ(1U, reader.outcomes.count(outcome)) << "unexpected outcome: " << outcome;
		if(HasFailure())
		{
			ADD_FAILURE() << reader.name << " input " << i << ": " << HexDump(input);
			break;
		}
		counts[outcome]++;
	}
	// The mutations reach both what the reader takes and what it refuses.
	EXPECT_GT(counts[READ], 0);
	EXPECT_GT(counts.size(), 1U);
	for(const auto& count : counts)
	{
		printf("%s: %d inputs: %s\n", reader.name, count.second, count.first.c_str());
	}
}

INSTANTIATE_TEST_SUITE_P(Readers, MutationTest, testing::Range<size_t>(0, Readers().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return Readers()[info.param].name; });
