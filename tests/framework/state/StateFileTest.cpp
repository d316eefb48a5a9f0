/*
 * Tests the state members kept in archives: raw memory, registers as XML and collections of
 * structs as XML. Most tests write a member straight to a memory stream or parse text without an
 * archive, and compare exact text or the values read; the last two pass members through the zip
 * writer and reader. The XML readers parse their stream in the constructor, so a damaged document
 * throws there. A bad entry in a sound document is dropped instead, and its registers read as 0.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/xml/Node.h"
#include "framework/state/MemoryStateFile.h"
#include "framework/state/RegisterStateFile.h"
#include "framework/state/StructCollectionStateFile.h"
#include "framework/state/StructFile.h"
#include "tests/TestSupport.h"

using namespace Framework;

namespace
{
	std::string WriteMember(CZipFile& file)
	{
		CMemStream stream;
		file.Write(stream);
		return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
	}

	std::string RegisterDocument(const std::string& registers)
	{
		return "<RegisterFile>\r\n" + registers + "</RegisterFile>\r\n";
	}

	std::string RegisterLine(const char* name, const char* value)
	{
		return std::string("\t<Register Name=\"") + name + "\" Value=\"" + value + "\" />\r\n";
	}

	// The stream is gone when this returns, so the object must have read everything in its
	// constructor. A parse error leaves through here as an exception.
	std::unique_ptr<CRegisterStateFile> ReadRegisters(const std::string& text)
	{
		CPtrStream stream(text.data(), text.size());
		return std::make_unique<CRegisterStateFile>(stream);
	}
}

TEST(RegisterStateFileTest, WritesRegistersInNameOrderAsHex)
{
	CRegisterStateFile file("dmac/regs.xml");
	EXPECT_STREQ(file.GetName(), "dmac/regs.xml");
	file.SetRegister64("D_STAT", 0x0000000100000002ULL);
	file.SetRegister32("D_CTRL", 0x1F);
	file.SetRegister32("B", 0xDEADBEEF);
	file.SetRegister32("a", 1);
	// Setting a name again replaces its value, so B is written once.
	file.SetRegister32("B", 0xFFFFFFFF);
	// Names sort by byte value, which puts "D_STAT" before "a". A 32-bit register takes 8 digits
	// and a 64-bit one 16, padded with zeros.
	EXPECT_EQ(WriteMember(file),
	          RegisterDocument(RegisterLine("B", "FFFFFFFF") + RegisterLine("D_CTRL", "0000001F") +
	                           RegisterLine("D_STAT", "0000000100000002") + RegisterLine("a", "00000001")));
	CRegisterStateFile empty("x");
	EXPECT_EQ(WriteMember(empty), "<RegisterFile />\r\n");
}

TEST(RegisterStateFileTest, ReadsValuesFromTheirEnd)
{
	// Digits are taken in groups of eight from the end, so the last eight are the low word however
	// long the text is. "long" has 20 digits: the last 16 make the 64-bit value, and the 1234 in
	// front goes to the third word.
	auto file = ReadRegisters(RegisterDocument(RegisterLine("wide", "0000000100000002") + RegisterLine("short", "1F") +
	                                           RegisterLine("long", "123456789ABCDEF01234") +
	                                           RegisterLine("lower", "deadbeef") + RegisterLine("bad", "12G4") +
	                                           RegisterLine("bad64", "0000000X00000002") + RegisterLine("empty", "") +
	                                           "\t<Register Name=\"novalue\" />\r\n\t<Register Value=\"5\" />\r\n"));
	EXPECT_STREQ(file->GetName(), "");
	EXPECT_EQ(file->GetRegister64("wide"), 0x100000002ULL);
	EXPECT_EQ(file->GetRegister32("wide"), 2u);
	EXPECT_EQ(file->GetRegister32("short"), 0x1Fu);
	EXPECT_EQ(file->GetRegister64("short"), 0x1FULL);
	EXPECT_EQ(file->GetRegister64("long"), 0x56789ABCDEF01234ULL);
	EXPECT_EQ(file->GetRegister32("lower"), 0xDEADBEEFu);
	EXPECT_EQ(file->GetRegister32("bad"), 0u);
	// One bad digit voids the whole register; its low half alone would have read as 2.
	EXPECT_EQ(file->GetRegister64("bad64"), 0u);
	EXPECT_EQ(file->GetRegister32("empty"), 0u);
	EXPECT_EQ(file->GetRegister32("novalue"), 0u);
	EXPECT_EQ(file->GetRegister32("missing"), 0u);
	EXPECT_EQ(file->GetRegister64("missing"), 0u);

	// Read registers keep four words: the third one shows when written again.
	auto rewritten = WriteMember(*file);
	EXPECT_NE(rewritten.find(RegisterLine("long", "0000000000001234"
	                                              "56789ABCDEF01234")),
	          std::string::npos);
	// An empty value still makes a register, with all four words 0, unlike a missing Value
	// attribute, which makes none.
	EXPECT_NE(rewritten.find(RegisterLine("empty", "00000000000000000000000000000000")), std::string::npos);
	// Reading gives 0 for a dropped register and for a zero one alike, so only the rewritten text
	// shows that it is gone. The search covers "bad64" as well.
	EXPECT_EQ(rewritten.find("bad"), std::string::npos);
	EXPECT_EQ(rewritten.find("novalue"), std::string::npos);
}

TEST(RegisterStateFileTest, DamagedDocumentsAreRejected)
{
	// The third text is rejected merely for the space between the attribute's name and the equals
	// sign.
	for(const char* text : {"<RegisterFile><Register Name=\"a\" Value=\"1\" /><<", "<RegisterFile /></>",
	                        "<RegisterFile><Register Name =\"a\" Value=\"1\" /></RegisterFile>"})
	{
		EXPECT_EQ(TestSupport::RuntimeErrorOf([&]() { ReadRegisters(text); }), "Invalid register file.") << text;
	}
	// A document without the expected root has no registers.
	auto other = ReadRegisters("<Other><Register Name=\"a\" Value=\"1\" /></Other>");
	// An unexpected root or an empty text is no error, so a caller sees only zeros.
	EXPECT_EQ(other->GetRegister32("a"), 0u);
	auto empty = ReadRegisters("");
	EXPECT_EQ(empty->GetRegister32("a"), 0u);
}

TEST(StructCollectionStateFileTest, WritesStructsAndFieldsInNameOrder)
{
	CStructCollectionStateFile file("iop_sifcmd/modules.xml");
	CStructFile second;
	second.SetRegister32("z", 0xABCDEF);
	second.SetRegister32("a", 2);
	CStructFile first;
	first.SetRegister32("id", 1);
	// Inserted in reverse, so the order in the text must come from the names.
	file.InsertStruct("b", second);
	file.InsertStruct("a", first);
	EXPECT_EQ(WriteMember(file), "<StructCollection>\r\n"
	                             "\t<Struct Name=\"a\">\r\n"
	                             "\t\t<Field Name=\"id\" Value=\"00000001\" />\r\n"
	                             "\t</Struct>\r\n"
	                             "\t<Struct Name=\"b\">\r\n"
	                             "\t\t<Field Name=\"a\" Value=\"00000002\" />\r\n"
	                             "\t\t<Field Name=\"z\" Value=\"00ABCDEF\" />\r\n"
	                             "\t</Struct>\r\n"
	                             "</StructCollection>\r\n");
	std::vector<std::string> names;
	for(auto record = file.GetStructBegin(); record != file.GetStructEnd(); ++record)
	{
		names.push_back(record->first);
	}
	EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(StructCollectionStateFileTest, ReadsStructsAndSkipsBadOnes)
{
	// A field without a name or value is skipped and its struct kept, but the unreadable value
	// "zz" drops the whole struct, its good x included. A struct without a name is dropped too.
	std::string text = "<StructCollection>"
	                   "<Struct Name=\"good\"><Field Name=\"x\" Value=\"10\" /><Field Value=\"1\" />"
	                   "<Field Name=\"y\" /><Field Name=\"z\" Value=\"FFFFFFFF\" /></Struct>"
	                   "<Struct Name=\"bad\"><Field Name=\"x\" Value=\"1\" /><Field Name=\"y\" Value=\"zz\" /></Struct>"
	                   "<Struct><Field Name=\"x\" Value=\"1\" /></Struct>"
	                   "<Struct Name=\"twice\"><Field Name=\"x\" Value=\"1\" /></Struct>"
	                   "<Struct Name=\"twice\"><Field Name=\"y\" Value=\"2\" /></Struct>"
	                   "</StructCollection>";
	CPtrStream stream(text.data(), text.size());
	CStructCollectionStateFile file(stream);
	std::vector<std::string> names;
	for(auto record = file.GetStructBegin(); record != file.GetStructEnd(); ++record)
	{
		names.push_back(record->first);
	}
	EXPECT_EQ(names, (std::vector<std::string>{"good", "twice"}));
	// Values are hexadecimal, so the "10" of x is 16. The first struct is "good" because the names
	// are sorted.
	const CStructFile& good = file.GetStructBegin()->second;
	EXPECT_EQ(good.GetRegister32("x"), 0x10u);
	EXPECT_EQ(good.GetRegister32("y"), 0u);
	EXPECT_EQ(good.GetRegister32("z"), 0xFFFFFFFFu);
	const CStructFile& twice = std::next(file.GetStructBegin())->second;
	// The second "twice" replaces the first instead of being merged into it, so x is gone.
	EXPECT_EQ(twice.GetRegister32("x"), 0u);
	EXPECT_EQ(twice.GetRegister32("y"), 2u);

	const std::string damaged = "<StructCollection><Struct Name=\"a\"><<";
	CPtrStream damagedStream(damaged.data(), damaged.size());
	EXPECT_EQ(TestSupport::RuntimeErrorOf([&]() { CStructCollectionStateFile bad(damagedStream); }),
	          "Invalid struct collection.");
}

TEST(StructFileTest, ReadAndWriteUnderANode)
{
	CStructFile record;
	record.SetRegister32("b", 0x80000000);
	record.SetRegister32("a", 0);
	Xml::CNode node("Struct", true);
	record.Write(&node);
	ASSERT_EQ(node.GetChildren().size(), 2u);
	EXPECT_STREQ(node.GetChildren().front()->GetAttribute("Name"), "a");
	EXPECT_STREQ(node.GetChildren().back()->GetAttribute("Value"), "80000000");
	CStructFile copy;
	EXPECT_TRUE(copy.Read(&node));
	EXPECT_EQ(copy.GetRegister32("b"), 0x80000000u);
	// AppendChild gives back the node it added, which is now also the last child.
	node.AppendChild(new Xml::CNode("Field", true))->SetAttribute("Name", "c");
	node.GetChildren().back()->SetAttribute("Value", "-1");
	CStructFile rejected;
	EXPECT_FALSE(rejected.Read(&node));
	// A failed Read keeps nothing, not even the good fields that stood before the bad one.
	EXPECT_EQ(rejected.GetRegister32("b"), 0u);
}

TEST(StateArchiveTest, MembersRoundTripThroughAnArchive)
{
	std::vector<uint8_t> ram(65536);
	for(size_t i = 0; i < ram.size(); i++)
	{
		// The first term alone would repeat every 256 bytes; i >> 8 shifts each block by one, so
		// byte 0 is 0 and byte 256 is 1. A misplaced block would therefore show.
		ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
	}
	CMemStream output;
	{
		CZipArchiveWriter writer;
		writer.AddFile(new CMemoryStateFile("ram", ram.data(), ram.size()));
		auto registers = new CRegisterStateFile("intc/regs.xml");
		registers->SetRegister32("INTC_STAT", 0x4);
		registers->SetRegister64("wide", 0x123456789ULL);
		writer.AddFile(registers);
		auto collection = new CStructCollectionStateFile("iopbios/dyn_modules.xml");
		CStructFile module;
		module.SetRegister32("begin", 0x100000);
		collection->InsertStruct("Module0", module);
		writer.AddFile(collection);
		writer.Write(output);
	}
	CPtrStream input(output.GetBuffer(), output.GetSize());
	CZipArchiveReader reader(input);
	{
		std::vector<uint8_t> loaded(ram.size());
		// Declared inside the block so that it is released before the next OpenMember, which would
		// otherwise fail on the locked reader.
		auto stream = reader.OpenMember("ram");
		EXPECT_EQ(stream->Read(loaded.data(), loaded.size()), ram.size());
		EXPECT_EQ(loaded, ram);
	}
	{
		// The temporary pointer lives to the end of this declaration, long enough for the
		// constructor to parse the member, and then unlocks the reader.
		CRegisterStateFile registers(*reader.OpenMember("intc/regs.xml"));
		EXPECT_EQ(registers.GetRegister32("INTC_STAT"), 4u);
		EXPECT_EQ(registers.GetRegister64("wide"), 0x123456789ULL);
	}
	{
		CStructCollectionStateFile collection(*reader.OpenMember("iopbios/dyn_modules.xml"));
		// Stops the test on an empty collection, since the lines below dereference the first
		// entry.
		ASSERT_NE(collection.GetStructBegin(), collection.GetStructEnd());
		EXPECT_EQ(collection.GetStructBegin()->first, "Module0");
		EXPECT_EQ(collection.GetStructBegin()->second.GetRegister32("begin"), 0x100000u);
	}
}

TEST(StateArchiveTest, DamagedMemberIsNeverHalfRead)
{
	CMemStream output;
	{
		CZipArchiveWriter writer;
		auto registers = new CRegisterStateFile("regs.xml");
		// Enough registers for the offsets damaged below to fall in the deflate data, which starts
		// at 38, after the 30-byte header and the 8-byte name.
		for(int i = 0; i < 500; i++)
		{
			registers->SetRegister32(("R" + std::to_string(i)).c_str(), i);
		}
		writer.AddFile(registers);
		writer.Write(output);
	}
	std::string archive(reinterpret_cast<const char*>(output.GetBuffer()), output.GetSize());
	// Zip fields are little-endian: 0x1234 is stored as 34 12 00 00. Writing byte by byte works at
	// odd offsets and on any host.
	auto put32 = [](std::string& data, size_t offset, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			data[offset + i] = static_cast<char>(value >> (i * 8));
		}
	};
	auto get32 = [](const std::string& data, size_t offset)
	{
		uint32_t value = 0;
		for(int i = 0; i < 4; i++)
		{
			// Goes through uint8_t because a signed char of 0x80 would widen to 0xFFFFFF80 and set
			// the bits of the higher bytes.
			value |= static_cast<uint32_t>(static_cast<uint8_t>(data[offset + i])) << (i * 8);
		}
		return value;
	};
	// The directory's offset lies 16 bytes into the 22-byte end record. The only member's local
	// header is at 0, with its compressed size at 18.
	uint32_t directory = get32(archive, archive.size() - 22 + 16);
	uint32_t compressedSize = get32(archive, 18);

	// Bytes overwritten inside the deflate data.
	std::string overwritten = archive;
	for(size_t i = 200; i < 260; i++)
	{
		overwritten[i] = static_cast<char>(0xFF);
	}
	// The member cut to half its length, in both headers: every byte left
	// inflates well, but the document is not whole.
	std::string cut = archive;
	// The directory record keeps the same size at its offset 20. Both copies get the same value,
	// so the headers still agree and only the data is short.
	put32(cut, 18, compressedSize / 2);
	put32(cut, directory + 20, compressedSize / 2);
	// One flipped bit: the inflater or, failing that, the CRC notices.
	std::string flipped = archive;
	flipped[100] = static_cast<char>(flipped[100] ^ 0x01);

	for(const std::string* damaged : {&overwritten, &cut, &flipped})
	{
		CPtrStream input(damaged->data(), damaged->size());
		CZipArchiveReader reader(input);
		std::unique_ptr<CRegisterStateFile> registers;
		// The exception leaves the constructor before reset is called, so the pointer stays null
		// and no partly filled register file is left. The error must be the inflater's, not
		// "Invalid register file.", even where the damage also spoils the XML.
		EXPECT_EQ(TestSupport::RuntimeErrorOf(
		              [&]() { registers.reset(new CRegisterStateFile(*reader.OpenMember("regs.xml"))); }),
		          "Error occured while inflating.");
		EXPECT_EQ(registers, nullptr);
	}
}
