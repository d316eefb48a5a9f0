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
#include "tests/TestSupport.h"
#include "tests/framework/xml/ParsedTreeCheck.h"
#include "g_vblankCounter.h"

using namespace Framework;

// Every reader of files from outside, fed thousands of mutated copies of
// well-formed inputs: each must be read, or refused with one of the reader's
// own errors, and what is read must keep the reader's rules. The sanitizer
// build runs this too, so a read outside a buffer fails it as well.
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
	for(int i = 0; i < INPUTS_PER_READER; i++)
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
