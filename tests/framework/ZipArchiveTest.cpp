/*
 * Tests the zip writer and reader against each other, against exact byte layouts and against other
 * tools. MakeArchive turns a list of names and contents into archive bytes; a reader over a stream
 * of those bytes loads the directory in its constructor, and ReadMember opens one member and
 * drains it. The damage tests change chosen bytes of a good archive and expect a particular error
 * text: directory faults show at construction, member faults at opening or reading. A member's
 * stream must be released before the next member is opened.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/StdStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/ZipDefs.h"
#include "framework/ZipFile.h"
#include "tests/TestSupport.h"

using namespace Framework;
using TestSupport::RuntimeErrorOf;

namespace
{
	// A member whose contents are held by the object itself, so the caller's text need not live
	// until the archive is written.
	class CBufferZipFile : public CZipFile
	{
	public:
		CBufferZipFile(const char* name, std::string contents)
		    : CZipFile(name)
		    , m_contents(std::move(contents))
		{
		}
		void Write(CStream& stream) override
		{
			// In uneven pieces, as members write their parts.
			size_t position = 0;
			size_t piece = 1;
			while(position < m_contents.size())
			{
				size_t count = std::min(piece, m_contents.size() - position);
				stream.Write(m_contents.data() + position, count);
				position += count;
				// Pieces grow as 1, 4, 13, 40 and so on, the last one cut to what is left: "abc"
				// goes out as 1 byte and then 2. Empty contents make no Write call at all.
				piece = piece * 3 + 1;
			}
		}

	private:
		std::string m_contents;
	};

	typedef std::vector<std::pair<std::string, std::string>> MemberList;

	std::string MakeArchive(const MemberList& members)
	{
		CMemStream stream;
		CZipArchiveWriter writer;
		for(const auto& member : members)
		{
			writer.AddFile(new CBufferZipFile(member.first.c_str(), member.second));
		}
		writer.Write(stream);
		// Copies the bytes out, since the buffer belongs to the local stream. The explicit size
		// keeps the zero bytes inside the archive from ending the string.
		return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
	}

	// Reads until a read gives 0 bytes, so short reads on the way do no harm and a length that is
	// a multiple of the buffer's needs no special case.
	std::string ReadAll(CStream& stream)
	{
		std::string contents;
		char buffer[1000];
		while(true)
		{
			uint64_t count = stream.Read(buffer, sizeof(buffer));
			if(count == 0)
			{
				break;
			}
			contents.append(buffer, static_cast<size_t>(count));
		}
		return contents;
	}

	// The stream is released on return, also when a read throws, which unlocks the reader for the
	// next member.
	std::string ReadMember(CZipArchiveReader& reader, const char* name)
	{
		auto stream = reader.OpenMember(name);
		return ReadAll(*stream);
	}

	// Takes int because a braced list of char would reject constants such as 0xC2 as narrowing
	// where char is signed.
	std::string Bytes(std::initializer_list<int> values)
	{
		std::string result;
		for(int value : values)
		{
			result += static_cast<char>(value);
		}
		return result;
	}

	// Compressible but not trivial: text-like bytes from a fixed generator.
	std::string MakeBigContents(size_t size)
	{
		std::string contents(size, '\0');
		uint32_t seed = 1;
		for(size_t i = 0; i < size; i++)
		{
			// The product wraps at 32 bits by intent. The letter comes from the top byte because
			// the low bits of such a generator repeat after short periods. The first step gives
			// 1015568748, whose top byte is 60; 60 % 16 is 12, so the contents start with 'm'.
			seed = seed * 1664525 + 1013904223;
			contents[i] = static_cast<char>('a' + ((seed >> 24) % 16));
		}
		return contents;
	}

	// Takes the first limit bytes, then refuses writes (a full disk).
	class CLimitedStream : public CStream
	{
	public:
		explicit CLimitedStream(uint64_t limit)
		    : m_limit(limit)
		{
		}
		void Seek(int64_t offset, StreamSeekOrigin origin) override
		{
			// Only FromStart uses the offset; another origin goes to the end of what was written,
			// whatever the offset says.
			m_position = (origin == FromStart) ? static_cast<uint64_t>(offset) : m_length;
		}
		uint64_t Tell() override
		{
			return m_position;
		}
		uint64_t Read(void*, uint64_t) override
		{
			return 0;
		}
		uint64_t Write(const void*, uint64_t size) override
		{
			// With a limit of 10, a write of 5 bytes at position 8 takes 2, and the next takes 0.
			// The first test catches a position at or past the limit, so the subtraction can't
			// wrap.
			uint64_t accepted = (m_position >= m_limit) ? 0 : std::min(size, m_limit - m_position);
			m_position += accepted;
			// Keeps the furthest position reached, so rewriting earlier bytes after a seek doesn't
			// shorten the stream.
			m_length = std::max(m_length, m_position);
			return accepted;
		}
		bool IsEOF() override
		{
			return false;
		}

	private:
		uint64_t m_limit;
		uint64_t m_position = 0;
		uint64_t m_length = 0;
	};
}

TEST(ZipArchiveTest, EmptyArchiveIsTheEndRecordAlone)
{
	std::string archive = MakeArchive({});
	// The signature is followed by 18 zero bytes: no records, no directory size or offset, and no
	// comment.
	EXPECT_EQ(archive, Bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
	CPtrStream stream(archive.data(), archive.size());
	CZipArchiveReader reader(stream);
	EXPECT_TRUE(reader.ListMemberNames(".*").empty());
	EXPECT_EQ(RuntimeErrorOf([&]() { reader.OpenMember("a"); }), "File not found.");
}

TEST(ZipArchiveTest, SmallArchiveHasTheExactLayout)
{
	// "abc" deflates to the fixed-Huffman block 4B 4C 4A 06 00; its CRC-32
	// is 0x352441C2.
	std::string expected = Bytes({0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 8, 0, 0, 0, 0,   0,    0xC2, 0x41, 0x24, 0x35,
	                              5,    0,    0,    0,    3,  0, 0, 0, 1, 0, 0, 0, 'a', 0x4B, 0x4C, 0x4A, 0x06, 0x00});
	// The directory record repeats the CRC, the sizes and the name; the last four bytes before the
	// name are the local header's offset, 0. Time and date are 0 in both headers, so the same
	// members give the same bytes on every run.
	expected +=
	    Bytes({0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0xC2, 0x41, 0x24, 0x35, 5, 0, 0,  0,
	           3,    0,    0,    0,    1,  0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 'a'});
	// The directory takes 47 bytes (46 and a one-byte name) and starts at 36, after the 30-byte
	// local header, the name and 5 bytes of data.
	expected += Bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0, 47, 0, 0, 0, 36, 0, 0, 0, 0, 0});
	EXPECT_EQ(MakeArchive({{"a", "abc"}}), expected);
}

TEST(ZipArchiveTest, MembersReadBack)
{
	// Covers a long run of one byte, an empty member, a name with a folder in it and a member far
	// bigger than ReadAll's buffer.
	std::string archive = MakeArchive({{"ee", std::string(1664, '\x5A')},
	                                   {"empty", ""},
	                                   {"gs/regs.xml", "<RegisterFile />\r\n"},
	                                   {"ram", MakeBigContents(100000)}});
	CPtrStream stream(archive.data(), archive.size());
	CZipArchiveReader reader(stream);
	EXPECT_EQ(ReadMember(reader, "ee"), std::string(1664, '\x5A'));
	EXPECT_EQ(ReadMember(reader, "empty"), "");
	EXPECT_EQ(ReadMember(reader, "gs/regs.xml"), "<RegisterFile />\r\n");
	EXPECT_EQ(ReadMember(reader, "ram"), MakeBigContents(100000));

	// One read of the whole size delivers it whole, then the end shows.
	auto member = reader.OpenMember("ram");
	// Twice the member's size, so the read has to stop at the member's end and return the true
	// count.
	std::string buffer(200000, '\0');
	EXPECT_EQ(member->Read(&buffer[0], buffer.size()), 100000u);
	EXPECT_TRUE(member->IsEOF());
	EXPECT_EQ(member->Read(&buffer[0], 1), 0u);
	EXPECT_EQ(RuntimeErrorOf([&]() { member->Seek(0, FromStart); }), "Unsupported operation.");
	EXPECT_EQ(RuntimeErrorOf([&]() { member->Tell(); }), "Unsupported operation.");
	EXPECT_EQ(RuntimeErrorOf([&]() { member->Write("x", 1); }), "Unsupported operation.");
}

TEST(ZipArchiveTest, OneMemberAtATime)
{
	std::string archive = MakeArchive({{"a", "1"}, {"b", "2"}});
	CPtrStream stream(archive.data(), archive.size());
	CZipArchiveReader reader(stream);
	auto first = reader.OpenMember("a");
	// The lock lasts as long as some copy of the pointer does: dropping first alone changes
	// nothing, and dropping copy as well frees the reader.
	auto copy = first;
	EXPECT_EQ(RuntimeErrorOf([&]() { reader.OpenMember("b"); }), "Stream already locked.");
	first.reset();
	EXPECT_EQ(RuntimeErrorOf([&]() { reader.OpenMember("b"); }), "Stream already locked.");
	copy.reset();
	EXPECT_EQ(ReadMember(reader, "b"), "2");
	// A failed open leaves the reader unlocked.
	EXPECT_EQ(RuntimeErrorOf([&]() { reader.OpenMember("c"); }), "File not found.");
	EXPECT_EQ(ReadMember(reader, "a"), "1");
}

TEST(ZipArchiveTest, ListMemberNamesMatchesWholeNames)
{
	// The pattern has to cover the name from start to end, so the name under "x/" and the one
	// without the underscore stay out. socket_1 is added before socket_0 to show that the result
	// is sorted. The long name has 18 + 65000 = 65018 characters, which still fits the 16-bit
	// length field.
	std::string archive = MakeArchive({{"iop_dbcman/socket_1.xml", ""},
	                                   {"x/iop_dbcman/socket_2.xml", ""},
	                                   {"iop_dbcman/socket_0.xml", ""},
	                                   {"iop_padman/paddata.xml", ""},
	                                   {"iop_dbcman/socket", ""},
	                                   {"iop_dbcman/socket_" + std::string(65000, 'x'), ""}});
	CPtrStream stream(archive.data(), archive.size());
	CZipArchiveReader reader(stream);
	auto names = reader.ListMemberNames("iop_dbcman/socket_.*");
	// The very long name matches too, without the matcher running out of stack.
	ASSERT_EQ(names.size(), 3u);
	auto name = names.begin();
	EXPECT_EQ(*name++, "iop_dbcman/socket_0.xml");
	EXPECT_EQ(*name++, "iop_dbcman/socket_1.xml");
	EXPECT_EQ(name->size(), 65018u);
	EXPECT_TRUE(reader.ListMemberNames("socket_.*").empty());
}

TEST(ZipArchiveTest, ForeignArchiveWithExtraFieldsIsRejected)
{
	// A directory record with a 4-byte extra field, as other tools write.
	std::string data = Bytes({0x4B, 0x4C, 0x4A, 0x06, 0x00});
	std::string local = Bytes({0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0xC2, 0x41,
	                           0x24, 0x35, 5,    0,    0,  0, 3, 0, 0, 0, 1, 0, 0, 0, 'a'});
	// Bytes 30 and 31 give the extra field's length, 4, so a record takes 46 + 1 + 4 = 51 bytes,
	// and two take the 102 stated in the end record.
	std::string central = Bytes({0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0, 0, 8, 0, 0,   0,    0,    0, 0xC2,
	                             0x41, 0x24, 0x35, 5,    0,  0, 0,  3, 0, 0, 0, 1, 0,   4,    0,    0, 0,
	                             0,    0,    0,    0,    0,  0, 0,  0, 0, 0, 0, 0, 'a', 0x55, 0x54, 0, 0});
	// A walk that steps by header and name alone lands on the extra field's 0x55 where it expects
	// the second record's signature. With a single record there would be no next signature to
	// miss.
	std::string second = central;
	// The name starts right after the 46 fixed bytes of the record.
	second[46] = 'b';
	std::string end = Bytes({0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 2, 0, 2, 0, 102, 0, 0, 0, 36, 0, 0, 0, 0, 0});
	std::string archive = local + data + central + second + end;
	CPtrStream stream(archive.data(), archive.size());
	EXPECT_EQ(RuntimeErrorOf([&]() { CZipArchiveReader reader(stream); }), "Error while reading directory entry.");
}

TEST(ZipArchiveTest, DamagedDirectoriesGiveTheirErrors)
{
	const std::string good = MakeArchive({{"a", "abc"}, {"b", "defdefdef"}});
	// The end record has 22 bytes when it carries no comment. The directory record of "b" before
	// it takes 47, so it starts at endRecord - 47, and its name length lies 28 bytes further on.
	const size_t endRecord = good.size() - 22;
	// Changes a copy, so each case starts from the intact archive. The values go to consecutive
	// offsets.
	auto patched = [&](size_t offset, std::initializer_list<int> values)
	{
		std::string archive = good;
		for(int value : values)
		{
			archive[offset++] = static_cast<char>(value);
		}
		return archive;
	};
	// Within the end record, offset 8 holds a record count, 12 the directory's size, 16 its offset
	// and 20 the comment's length. The search cases lie one byte past an edge: 21 bytes can't hold
	// a 22-byte record, and 0x10000 trailing bytes are one more than the longest comment.
	struct
	{
		std::string archive;
		const char* error;
	} cases[] = {
	    {"", "No directory header found in stream."},
	    {good.substr(good.size() - 21), "No directory header found in stream."},
	    {std::string(5000, 'x'), "No directory header found in stream."},
	    // the signature in the last 21 bytes is no end record
	    {std::string(30, 'x') + Bytes({0x50, 0x4B, 0x05, 0x06}) + std::string(17, 0),
	     "No directory header found in stream."},
	    // the search stops a maximal comment's length before the end
	    {good + std::string(0xFFFF + 1, 'x'), "No directory header found in stream."},
	    // the end record cut short
	    {good.substr(0, good.size() - 1), "No directory header found in stream."},
	    // directory offset past the end of the file
	    {patched(endRecord + 16, {0xFF, 0xFF, 0xFF, 0x7F}), "Error while reading directory entry."},
	    // directory size past the end record
	    {patched(endRecord + 12, {0xFF, 0xFF, 0, 0}), "Error while reading directory entry."},
	    // more records than the directory holds
	    {patched(endRecord + 8, {0xFF, 0xFF}), "Error while reading directory entry."},
	    // a name running out of the directory
	    {patched(endRecord - 47 + 28, {0xFF, 0xFF}), "Error while reading directory entry."},
	    // a broken record signature
	    {patched(endRecord - 47, {0}), "Error while reading directory entry."},
	};
	for(const auto& entry : cases)
	{
		CPtrStream stream(entry.archive.data(), entry.archive.size());
		// The constructor itself must throw, as no member is opened here.
		EXPECT_EQ(RuntimeErrorOf([&]() { CZipArchiveReader reader(stream); }), entry.error);
	}
	// A comment after the end record is searched through.
	std::string commented = patched(endRecord + 20, {10, 0}) + "0123456789";
	// The record now lies 10 bytes further from the end, and its comment length of 10 agrees with
	// the digits appended.
	CPtrStream stream(commented.data(), commented.size());
	CZipArchiveReader reader(stream);
	EXPECT_EQ(ReadMember(reader, "b"), "defdefdef");
}

TEST(ZipArchiveTest, DamagedMembersGiveTheirErrors)
{
	const std::string good = MakeArchive({{"a", "abc"}});
	auto patched = [&](size_t offset, int value)
	{
		std::string archive = good;
		archive[offset] = static_cast<char>(value);
		return archive;
	};
	// The offsets lie in the local header at 0: 8 is the method and 21 the top byte of the
	// compressed size, which turns 5 into 0x10000005. The data starts at 31, after 30 header bytes
	// and the name; 0xFF there sets the final-block bit and the reserved block type 3.
	struct
	{
		std::string archive;
		const char* error;
	} cases[] = {
	    {patched(0, 0), "Error in zip archive."},
	    {patched(8, 0), "Unsupported compression method."},
	    // an invalid block type in the deflate data
	    {patched(31, 0xFF), "Error occured while inflating."},
	    // compressed size beyond the file
	    {patched(21, 0x10), "Error occured while inflating."},
	};
	for(const auto& entry : cases)
	{
		CPtrStream stream(entry.archive.data(), entry.archive.size());
		// The directory is intact, so construction must succeed; the damage shows only once the
		// member is opened or read.
		CZipArchiveReader reader(stream);
		EXPECT_EQ(RuntimeErrorOf([&]() { ReadMember(reader, "a"); }), entry.error);
		// The reader stays usable.
		EXPECT_NE(RuntimeErrorOf([&]() { reader.OpenMember("a"); }), "Stream already locked.");
	}
}

// Damages one good archive in many places and compares the complete outcome, so a fault in one
// member also has to leave the others readable.
TEST(ZipArchiveTest, TruncatedAndCorruptArchivesNeverCrash)
{
	const MemberList members = {
	    {"a", MakeBigContents(20000)}, {"b", "<RegisterFile />"}, {"c", std::string(3000, 'c')}};
	const std::string good = MakeArchive(members);
	// What a reader makes of an archive: under "" the error that refused
	// it, else each member's contents (after '=') or error.
	auto readAll = [](const std::string& archive)
	{
		std::map<std::string, std::string> results;
		try
		{
			CPtrStream stream(archive.data(), archive.size());
			CZipArchiveReader reader(stream);
			for(const auto& name : reader.ListMemberNames(".*"))
			{
				// Caught for each member, so one failure doesn't hide the rest. An exception of a
				// type other than runtime_error escapes and fails the test.
				try
				{
					// The '=' keeps contents apart from error texts, even if a member held the
					// very words of an error.
					results[name] = "=" + ReadMember(reader, name.c_str());
				}
				catch(const std::runtime_error& error)
				{
					results[name] = error.what();
				}
			}
		}
		catch(const std::runtime_error& error)
		{
			results[""] = error.what();
		}
		return results;
	};
	auto refused = [](const char* error) { return std::map<std::string, std::string>{{"", error}}; };
	// Every member read whole, but the one named, which gives its error.
	auto allBut = [&](const std::string& failing, const char* error)
	{
		std::map<std::string, std::string> results;
		for(const auto& member : members)
		{
			results[member.first] = (member.first == failing) ? error : "=" + member.second;
		}
		return results;
	};

	// Where the writer put things: local headers from offset 0, then the
	// directory, then the end record (no comment), whose signature occurs
	// nowhere else.
	const size_t endRecord = good.size() - sizeof(Zip::END_OF_CENTRAL_DIR);
	// With a second signature elsewhere, a search for the end record could settle on that one, and
	// the errors expected below would not hold.
	ASSERT_EQ(endRecord, good.find("PK\x05\x06"));
	Zip::END_OF_CENTRAL_DIR end;
	// Copied out because a struct at an arbitrary byte offset may be misaligned.
	memcpy(&end, good.data() + endRecord, sizeof(end));
	// Where one member's directory record and its local header start in the archive.
	struct PLACE
	{
		std::string name;
		size_t record;
		size_t local;
	};
	std::vector<PLACE> places;
	for(size_t record = end.centralDirOffset; record < endRecord;)
	{
		Zip::CENTRAL_DIRECTORY_FILE_HEADER header;
		memcpy(&header, good.data() + record, sizeof(header));
		places.push_back({good.substr(record + sizeof(header), header.fileNameLength), record, header.fileStartOffset});
		// The writer's records have no extra field or comment, so the next one follows the name
		// directly; the count below fails if that changes.
		record += sizeof(header) + header.fileNameLength;
	}
	ASSERT_EQ(3U, places.size());
	EXPECT_EQ(0U, places[0].local);

	// A cut archive has no whole end record.
	for(size_t length = 0; length < good.size(); length += 7)
	{
		EXPECT_EQ(refused("No directory header found in stream."), readAll(good.substr(0, length))) << length;
	}
	// Steps of 7 may miss the cut of a single byte, so it is tried on its own.
	EXPECT_EQ(refused("No directory header found in stream."), readAll(good.substr(0, good.size() - 1)));

	std::set<std::string> contents;
	for(const auto& member : members)
	{
		contents.insert("=" + member.second);
	}
	const std::set<std::string> memberErrors = {"Error in zip archive.", "Unsupported compression method.",
	                                            "Error occured while inflating.", "File not found."};
	// Every third byte, and every byte of the fields with an error of their own.
	std::set<size_t> offsets = {endRecord, endRecord + 1, endRecord + 2, endRecord + 3};
	for(size_t offset = 0; offset < good.size(); offset += 3)
	{
		offsets.insert(offset);
	}
	// Steps of 3 touch only one or two bytes of a four-byte field, so the signatures and the CRC
	// are added in full. The set drops offsets that come up twice.
	for(const auto& place : places)
	{
		for(size_t i = 0; i < 4; i++)
		{
			offsets.insert({place.record + i, place.local + i,
			                place.record + offsetof(Zip::CENTRAL_DIRECTORY_FILE_HEADER, crc) + i});
		}
		// Only the low byte of the method is added here; it holds 8, which the loop below turns
		// into 0xAD.
		offsets.insert(place.local + offsetof(Zip::LOCAL_FILE_HEADER, compressionMethod));
	}
	for(size_t offset : offsets)
	{
		std::string archive = good;
		// XOR with a nonzero mask changes the byte whatever it held, so no round tests an
		// undamaged archive.
		archive[offset] = static_cast<char>(archive[offset] ^ 0xA5);
		auto results = readAll(archive);
		if(offset >= endRecord && offset < endRecord + 4)
		{
			EXPECT_EQ(refused("No directory header found in stream."), results) << offset;
		}
		for(const auto& place : places)
		{
			// A broken directory signature refuses the archive as a whole, while a broken local
			// signature costs only its own member.
			if(offset >= place.record && offset < place.record + 4)
			{
				EXPECT_EQ(refused("Error while reading directory entry."), results) << offset;
			}
			if(offset >= place.local && offset < place.local + 4)
			{
				EXPECT_EQ(allBut(place.name, "Error in zip archive."), results) << offset;
			}
			if(offset == place.local + offsetof(Zip::LOCAL_FILE_HEADER, compressionMethod))
			{
				EXPECT_EQ(allBut(place.name, "Unsupported compression method."), results) << offset;
			}
			// The directory's CRC is checked as the member is read.
			if(offset >= place.record + offsetof(Zip::CENTRAL_DIRECTORY_FILE_HEADER, crc) &&
			   offset < place.record + offsetof(Zip::CENTRAL_DIRECTORY_FILE_HEADER, crc) + 4)
			{
				EXPECT_EQ(allBut(place.name, "Error occured while inflating."), results) << offset;
			}
		}
		// Anywhere else: refused with a directory error, or each member
		// read as one of those written (the CRC sees to it) or failed.
		if(results.count(""))
		{
			EXPECT_TRUE(results[""] == "No directory header found in stream." ||
			            results[""] == "Error while reading directory entry.")
			    << offset << ": " << results[""];
			// The only entry is the refusal, so there are no member results to check.
			continue;
		}
		for(const auto& result : results)
		{
			// Looks the contents up without regard to the name, since damage to a name or an
			// offset may put good contents under another one.
			EXPECT_TRUE(contents.count(result.second) || memberErrors.count(result.second))
			    << offset << ": " << result.first << " gave " << result.second.substr(0, 40);
		}
	}
}

// The limits are places in the archive: 10 is inside the first local header, 31 right after it and
// its name, 200 and 9000 in the data of "a". The last two cut 8 bytes off the final directory
// record and 1 byte off the end record. The casts give the braced list a single element type.
TEST(ZipArchiveTest, WriteFailuresAreRaised)
{
	const std::string good = MakeArchive({{"a", MakeBigContents(50000)}, {"b", "xyz"}});
	// Every cut, in the headers, the data and the directory, is reported.
	for(uint64_t limit : {0ull, 10ull, 31ull, 200ull, 9000ull, static_cast<unsigned long long>(good.size() - 30),
	                      static_cast<unsigned long long>(good.size() - 1)})
	{
		// Stream, writer and members are new for each limit, so no round depends on what a failed
		// write left behind.
		CLimitedStream stream(limit);
		CZipArchiveWriter writer;
		writer.AddFile(new CBufferZipFile("a", MakeBigContents(50000)));
		writer.AddFile(new CBufferZipFile("b", "xyz"));
		EXPECT_EQ(RuntimeErrorOf([&]() { writer.Write(stream); }), "Error while writing to stream.") << limit;
	}
	// Exactly the archive's size: the writer must succeed without a byte to spare.
	CLimitedStream roomy(good.size());
	CZipArchiveWriter writer;
	writer.AddFile(new CBufferZipFile("a", MakeBigContents(50000)));
	writer.AddFile(new CBufferZipFile("b", "xyz"));
	EXPECT_NO_THROW(writer.Write(roomy));
}

#ifndef _WIN32
TEST(ZipArchiveTest, FullDiskFailsTheFileWrite)
{
	// This device accepts an open but fails writes for lack of space. The archive has only 105
	// bytes (36, 47 and 22), few enough to wait in a stdio buffer, so the error may arise only at
	// a flush and still has to come out of Write.
	CStdStream stream("/dev/full", "wb");
	CZipArchiveWriter writer;
	writer.AddFile(new CBufferZipFile("a", "abc"));
	EXPECT_EQ(RuntimeErrorOf([&]() { writer.Write(stream); }), "Error while writing to stream.");
}

TEST(ZipArchiveTest, BigMemberPassesOtherTools)
{
	TestSupport::CTempDirectory folder;
	auto path = folder.Path() / "state.zip";
	const std::string big = MakeBigContents(4 * 1024 * 1024);
	uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
	{
		// The block ends the stream's life before other programs open the file, so no bytes are
		// left waiting in it.
		CStdStream stream(path.c_str(), "wb");
		CZipArchiveWriter writer;
		writer.AddFile(new CBufferZipFile("ram", big));
		writer.AddFile(new CBufferZipFile("gs/privregs.xml", "<RegisterFile />\r\n"));
		writer.Write(stream);
	}
	std::string quiet = " >/dev/null 2>&1";
	// A missing tool fails the test too, since the shell then returns a nonzero status.
	EXPECT_EQ(system(("unzip -tq '" + path.string() + "'" + quiet).c_str()), 0);

	auto report = folder.Path() / "report.txt";
	// The script reports the stored CRC, the CRC of what it inflated, the length and the names in
	// directory order. A failed assert ends it with a nonzero status, which the call below
	// notices.
	std::string script = "import sys, zipfile, zlib\n"
	                     "z = zipfile.ZipFile(sys.argv[1])\n"
	                     "assert z.testzip() is None\n"
	                     "i = z.getinfo('ram')\n"
	                     "d = z.read('ram')\n"
	                     "open(sys.argv[2], 'w').write('%d %d %d %s' % (i.CRC, zlib.crc32(d), len(d), z.namelist()))\n";
	TestSupport::WriteFile(folder.Path() / "check.py", script);
	EXPECT_EQ(system(("python3 '" + (folder.Path() / "check.py").string() + "' '" + path.string() + "' '" +
	                  report.string() + "'" + quiet)
	                     .c_str()),
	          0);
	EXPECT_EQ(TestSupport::ReadFile(report),
	          std::to_string(crc) + " " + std::to_string(crc) + " 4194304 " + "['ram', 'gs/privregs.xml']");

	CStdStream input(path.c_str(), "rb");
	CZipArchiveReader reader(input);
	auto member = reader.OpenMember("ram");
	std::string readBack(big.size(), '\0');
	ASSERT_EQ(member->Read(&readBack[0], readBack.size()), big.size());
	EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(readBack.data()), static_cast<uInt>(readBack.size())), crc);
	// Compared inside EXPECT_TRUE so that a mismatch doesn't print two texts of 4 MiB.
	EXPECT_TRUE(readBack == big);
}

TEST(ZipArchiveTest, ReadsDeflatedArchivesOfOtherTools)
{
	TestSupport::CTempDirectory folder;
	auto path = folder.Path() / "foreign.zip";
	// Python writes such small entries without extra fields, so the reader accepts the directory,
	// unlike the one with extra fields above.
	std::string script = "import sys, zipfile\n"
	                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
	                     "    z.writestr('dmac/regs.xml', '<RegisterFile />' * 100)\n"
	                     "    z.writestr('ee', bytes(range(256)) * 10)\n";
	TestSupport::WriteFile(folder.Path() / "make.py", script);
	ASSERT_EQ(system(("python3 '" + (folder.Path() / "make.py").string() + "' '" + path.string() + "'").c_str()), 0);
	CStdStream input(path.c_str(), "rb");
	CZipArchiveReader reader(input);
	std::string expected;
	for(int i = 0; i < 100; i++)
	{
		expected += "<RegisterFile />";
	}
	EXPECT_EQ(ReadMember(reader, "dmac/regs.xml"), expected);
	EXPECT_EQ(ReadMember(reader, "ee").size(), 2560u);
}
#endif
