/*
 * Runs the memory card server against two temporary folders, one for each port, and checks its
 * answers, the files it leaves and the bytes it writes. The fixture builds the server with a SIF
 * manager that records registrations, and Call invokes the recorded server with a request block
 * held in a vector that serves as EE RAM. Helpers such as Open and Read clear that block, fill it
 * and return the first answer word. Between calls the state lives in the server's open handles,
 * the folders and the rest of the vector, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "iop/SifModule.h"
#include "iop/modules/McServ.h"
#include "iop/modules/SifMan.h"
#include "tests/TestSupport.h"
#include "tests/iop/IopKernelMachine.h"

namespace
{
	const uint32_t EE_RAM_SIZE = 0x2000000;
	const uint32_t REQUEST = 0x00100000;
	const uint32_t REQUEST_SIZE = 0x80;
	const uint32_t BUFFER = 0x00200000;
	const uint32_t TABLE = 0x00300000;
	// Call fills the answer words with this first, so a word that still holds it was not written
	// by the server.
	const uint32_t UNTOUCHED = 0xCCCCCCCC;

	// Keeps the servers it is given.
	class CRecordingSifMan : public Iop::CSifMan
	{
	public:
		void RegisterModule(uint32_t serverId, CSifModule* module) override
		{
			// The pointer is borrowed: the fixture's m_mcServ keeps the server alive.
			registered.emplace_back(serverId, module);
		}
		void UnregisterModule(uint32_t) override {}
		void SendPacket(const void*, uint32_t) override {}
		void SetDmaBuffer(uint32_t, uint32_t) override {}
		void SendCallReply(uint32_t, const void*) override {}
		uint32_t SifSetDma(uint32_t, uint32_t count) override
		{
			return count;
		}

		std::vector<std::pair<uint32_t, CSifModule*>> registered;
	};

	// Two card folders and a file beside them that no path may reach.
	class McServTest : public testing::Test
	{
	protected:
		McServTest()
		    : m_config(m_folder.Path() / "Config.xml")
		    , m_mc0(m_folder.Path() / "mc0")
		    , m_mc1(m_folder.Path() / "mc1")
		    , m_ram(EE_RAM_SIZE)
		{
			std::filesystem::create_directories(m_mc0 / "SAVE");
			std::filesystem::create_directories(m_mc1);
			TestSupport::WriteFile(m_folder.Path() / "x", "outside");
			m_config.DeclareStringPreference("ps2.mc0.directory", Framework::PathToUtf8(m_mc0).c_str());
			m_config.DeclareStringPreference("ps2.mc1.directory", Framework::PathToUtf8(m_mc1).c_str());
			m_mcServ = std::make_unique<Iop::CMcServ>(m_sifMan, &m_config);
		}

		void ClearRequest()
		{
			memset(m_ram.data() + REQUEST, 0, REQUEST_SIZE);
		}
		// The offset counts bytes from the start of the request block, while Word takes a full
		// address in EE RAM.
		void SetWord(uint32_t offset, uint32_t value)
		{
			memcpy(m_ram.data() + REQUEST + offset, &value, 4);
		}
		// The terminator is copied too. A path at byte 20 can have up to 107 characters, since 20
		// + 107 + 1 fills the 128-byte block exactly.
		void SetText(uint32_t offset, const std::string& text)
		{
			memcpy(m_ram.data() + REQUEST + offset, text.c_str(), text.size() + 1);
		}
		uint32_t Word(uint32_t address) const
		{
			uint32_t value = 0;
			memcpy(&value, m_ram.data() + address, 4);
			return value;
		}

		// The request block as set, through the registered server.
		int32_t Call(uint32_t method, uint32_t requestSize = REQUEST_SIZE)
		{
			for(auto& word : m_ret)
			{
				word = UNTOUCHED;
			}
			// ASSERT macros need a function returning void, so this records the failure and goes
			// on; with no server registered, at(0) then throws.
			EXPECT_EQ(1u, m_sifMan.registered.size());
			m_sifMan.registered.at(0).second->Invoke(method, reinterpret_cast<uint32_t*>(m_ram.data() + REQUEST),
			                                         requestSize, m_ret, sizeof(m_ret), m_ram.data());
			return static_cast<int32_t>(m_ret[0]);
		}

		// Port at byte 0, flags at 8, path from 20. The answer is a handle of 1 or more, 0 for a
		// folder made, or a negative error.
		int32_t Open(uint32_t port, uint32_t flags, const std::string& path)
		{
			ClearRequest();
			SetWord(0, port);
			SetWord(8, flags);
			SetText(20, path);
			return Call(Iop::CMcServ::METHOD_OPEN);
		}
		// A negative offset travels as two's complement: -3 is sent as 0xFFFFFFFD.
		int32_t Seek(uint32_t handle, int32_t offset, uint32_t origin)
		{
			ClearRequest();
			SetWord(0, handle);
			SetWord(16, static_cast<uint32_t>(offset));
			SetWord(20, origin);
			return Call(Iop::CMcServ::METHOD_SEEK);
		}
		// A clearAddress of 0 means no block is cleared; otherwise the server zeroes 8 bytes
		// there.
		int32_t Read(uint32_t handle, uint32_t size, uint32_t address, uint32_t clearAddress)
		{
			ClearRequest();
			SetWord(0, handle);
			SetWord(12, size);
			SetWord(24, address);
			SetWord(28, clearAddress);
			return Call(Iop::CMcServ::METHOD_READ);
		}
		// The leading bytes travel inside the request from byte 32, with their count at 20, so at
		// most 128 - 32 = 96 fit. The size at 12 counts the buffer's bytes alone, and the answer
		// is the sum of both.
		int32_t Write(uint32_t handle, uint32_t size, uint32_t address, const std::string& leading)
		{
			ClearRequest();
			SetWord(0, handle);
			SetWord(12, size);
			SetWord(20, static_cast<uint32_t>(leading.size()));
			SetWord(24, address);
			memcpy(m_ram.data() + REQUEST + 32, leading.data(), leading.size());
			return Call(Iop::CMcServ::METHOD_WRITE);
		}
		int32_t ChDir(uint32_t port, const std::string& path)
		{
			ClearRequest();
			SetWord(0, port);
			SetText(20, path);
			return Call(Iop::CMcServ::METHOD_CHDIR);
		}
		// The maximum at byte 12 counts entries of 64 bytes, so the table needs 64 * maximum
		// bytes.
		int32_t GetDir(uint32_t port, uint32_t maximum, uint32_t table, const std::string& pattern)
		{
			ClearRequest();
			SetWord(0, port);
			SetWord(12, maximum);
			SetWord(16, table);
			SetText(20, pattern);
			return Call(Iop::CMcServ::METHOD_GETDIR);
		}
		// The names GetDir wrote, from the entries' bytes 32-63.
		std::multiset<std::string> EntryNames(uint32_t count) const
		{
			// A multiset makes the check independent of the order in which the folder is listed,
			// yet still shows a name written twice.
			std::multiset<std::string> names;
			for(uint32_t i = 0; i < count; i++)
			{
				names.insert(reinterpret_cast<const char*>(m_ram.data() + TABLE + 64 * i + 32));
			}
			return names;
		}

		// Declared first because members are initialised in declaration order and the config and
		// card paths are built from it. It is also destroyed last, after the server that works in
		// it.
		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config;
		std::filesystem::path m_mc0;
		std::filesystem::path m_mc1;
		std::vector<uint8_t> m_ram;
		CRecordingSifMan m_sifMan;
		// Declared after m_sifMan and m_config, so it is destroyed before the two objects it was
		// given.
		std::unique_ptr<Iop::CMcServ> m_mcServ;
		uint32_t m_ret[4] = {};
	};
}

TEST_F(McServTest, RegistersItsServerAndHasNoModuleFunctions)
{
	ASSERT_EQ(1u, m_sifMan.registered.size());
	EXPECT_EQ(0x80000400u, m_sifMan.registered[0].first);
	EXPECT_EQ("mcserv", m_mcServ->GetId());
	CIopKernelMachine machine;
	// Caught by hand instead of with EXPECT_THROW so that the message can be compared as well.
	try
	{
		m_mcServ->Invoke(machine.subSystem->m_cpu, 4);
		ADD_FAILURE();
	}
	catch(const std::runtime_error& error)
	{
		EXPECT_STREQ("Not implemented.", error.what());
	}
}

TEST_F(McServTest, OpenCreatesTheFileAndHandlesCountOnFromOne)
{
	// 0x202 creates a missing file, while flags of 1 answer -4 for one, as the card 1 case below
	// shows.
	EXPECT_EQ(1, Open(0, 0x202, "/SAVE/DATA"));
	EXPECT_TRUE(std::filesystem::is_regular_file(m_mc0 / "SAVE" / "DATA"));
	EXPECT_EQ(2, Open(0, 1, "/SAVE/DATA"));
	// A closed handle's number isn't given again.
	ClearRequest();
	SetWord(0, 1);
	EXPECT_EQ(0, Call(Iop::CMcServ::METHOD_CLOSE));
	// The handle is gone after the first close, so closing it again is an error.
	EXPECT_EQ(-1, Call(Iop::CMcServ::METHOD_CLOSE));
	EXPECT_EQ(3, Open(0, 2, "/SAVE/DATA"));
	// Card 1 is its own folder; a missing file can't be read.
	EXPECT_EQ(-4, Open(1, 1, "/SAVE/DATA"));
	// Both cards share one count, and the failed open before this took no number: 3 is followed by
	// 4.
	EXPECT_EQ(4, Open(1, 0x202, "DATA"));
	EXPECT_TRUE(std::filesystem::is_regular_file(m_mc1 / "DATA"));
	// 0x40 makes a folder; flags of no mode fail.
	EXPECT_EQ(0, Open(0, 0x40, "/NEW"));
	EXPECT_TRUE(std::filesystem::is_directory(m_mc0 / "NEW"));
	// The folder exists by now, so making it again fails.
	EXPECT_EQ(-1, Open(0, 0x40, "/NEW"));
	EXPECT_EQ(-1, Open(0, 0x1234, "/SAVE/DATA"));
	EXPECT_EQ(-4, Open(0, 1, "/SAVE"));
}

TEST_F(McServTest, WriteSendsTheLeadingBytesThenTheBuffer)
{
	ASSERT_EQ(1, Open(0, 0x202, "/SAVE/DATA"));
	std::string leading = "0123456789ABCDEF";
	std::string body;
	for(int i = 0; i < 100; i++)
	{
		body += static_cast<char>('a' + i % 26);
	}
	memcpy(m_ram.data() + BUFFER, body.data(), body.size());
	// 16 leading bytes and 100 from the buffer make 116.
	EXPECT_EQ(116, Write(1, 100, BUFFER, leading));
	// No leading bytes, no buffer bytes.
	EXPECT_EQ(3, Write(1, 3, BUFFER, ""));
	EXPECT_EQ(2, Write(1, 0, BUFFER, "xy"));
	ClearRequest();
	SetWord(0, 1);
	EXPECT_EQ(0, Call(Iop::CMcServ::METHOD_CLOSE));
	// Each write went on where the last one ended: 16 + 100 + 3 + 2 = 121 bytes in the file. It is
	// read after the close, so nothing can still be waiting in a buffer of the server.
	EXPECT_EQ(leading + body + "abc" + "xy", TestSupport::ReadFile(m_mc0 / "SAVE" / "DATA"));
}

TEST_F(McServTest, ReadClearsItsBlockFirstAndSeekTakesThreeOrigins)
{
	TestSupport::WriteFile(m_mc0 / "SAVE" / "DATA", "0123456789");
	ASSERT_EQ(1, Open(0, 1, "/SAVE/DATA"));
	const uint32_t clear = BUFFER + 0x100;
	// 12 bytes are marked but 8 are to be cleared, so the third word shows where the clearing
	// stops.
	memset(m_ram.data() + clear, 0xAA, 12);
	memset(m_ram.data() + BUFFER, '-', 8);
	EXPECT_EQ(4, Read(1, 4, BUFFER, clear));
	EXPECT_EQ(0u, Word(clear));
	EXPECT_EQ(0u, Word(clear + 4));
	EXPECT_EQ(0xAAAAAAAAu, Word(clear + 8));
	EXPECT_EQ("0123----", std::string(reinterpret_cast<char*>(m_ram.data() + BUFFER), 8));
	// Without a clear address nothing else is touched; the end cuts a read short.
	memset(m_ram.data() + clear, 0xAA, 8);
	struct CASE
	{
		int32_t offset;
		uint32_t origin;
		int32_t position;
		const char* next;
	};
	// Each case starts at position 4: the first read left it there, and the seek at the end of the
	// loop restores it. That is what makes origin 1 with offset 3 land on 7.
	const CASE cases[] = {
	    {2, 0, 2, "23"},  // from the start
	    {3, 1, 7, "78"},  // from the position after the read, 4
	    {-3, 2, 7, "78"}, // from the end, 10
	    {1, 9, 1, "12"},  // anything else: from the start
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.position, Seek(1, test.offset, test.origin)) << test.origin;
		EXPECT_EQ(2, Read(1, 2, BUFFER, 0));
		EXPECT_EQ(test.next, std::string(reinterpret_cast<char*>(m_ram.data() + BUFFER), 2));
		Seek(1, 4, 0);
	}
	EXPECT_EQ(0xAAAAAAAAu, Word(clear));
	EXPECT_EQ(8, Seek(1, 8, 0));
	// The file has 10 bytes, so from position 8 a request for 100 gets 2.
	EXPECT_EQ(2, Read(1, 100, BUFFER, 0));
	EXPECT_EQ(-1, Seek(9, 0, 0));
	EXPECT_EQ(-1, Read(9, 1, BUFFER, 0));
	EXPECT_EQ(-1, Write(9, 1, BUFFER, ""));
}

TEST_F(McServTest, GetDirWritesSixtyFourByteEntriesUpToTheMaximum)
{
	TestSupport::WriteFile(m_mc0 / "SAVE" / "icon.sys", std::string(964, 'i'));
	TestSupport::WriteFile(m_mc0 / "SAVE" / "a", "12345");
	TestSupport::WriteFile(m_mc0 / "SAVE" / "b", "");
	TestSupport::WriteFile(m_mc0 / "SAVE" / "c", "1");
	std::filesystem::create_directories(m_mc0 / "SAVE" / "SUB");
	TestSupport::WriteFile(m_mc0 / "SAVE" / "SUB" / "deep", "deep");
	TestSupport::WriteFile(m_mc0 / "TOP", "top");

	memset(m_ram.data() + TABLE, 0xEE, 64 * 8);
	EXPECT_EQ(2, GetDir(0, 2, TABLE, "/SAVE/*"));
	// The third entry starts at 2 * 64 = 128 and must keep its fill although five names match.
	EXPECT_EQ(0xEEEEEEEEu, Word(TABLE + 128));

	// All five, and only those: '*' stops at '/'.
	memset(m_ram.data() + TABLE, 0xEE, 64 * 8);
	ASSERT_EQ(5, GetDir(0, 8, TABLE, "/SAVE/*"));
	EXPECT_EQ((std::multiset<std::string>{"icon.sys", "a", "b", "c", "SUB"}), EntryNames(5));
	for(uint32_t i = 0; i < 5; i++)
	{
		const uint8_t* entry = m_ram.data() + TABLE + 64 * i;
		std::string name(reinterpret_cast<const char*>(entry + 32));
		uint32_t size = (name == "icon.sys") ? 964 : (name == "a") ? 5 : (name == "c") ? 1 : 0;
		EXPECT_EQ(size, Word(TABLE + 64 * i + 16)) << name;
		// The word at byte 20 tells a folder from a file.
		EXPECT_EQ((name == "SUB") ? 0x8427u : 0x8497u, Word(TABLE + 64 * i + 20)) << name;
		EXPECT_EQ(0, entry[63]);
		// These words of an entry are left as they were, so a caller can't expect them to be
		// zeroed.
		for(uint32_t offset : {0u, 4u, 8u, 12u, 24u, 28u})
		{
			EXPECT_EQ(0xEEEEEEEEu, Word(TABLE + 64 * i + offset)) << name << " " << offset;
		}
		// Past the name's terminator nothing is written but byte 63.
		EXPECT_EQ(0xEE, entry[32 + name.size() + 1]) << name;
	}
	EXPECT_EQ(0xEEEEEEEEu, Word(TABLE + 64 * 5));

	// The top level only, whatever the case; a pattern without '/' gets one.
	EXPECT_EQ(2, GetDir(0, 8, TABLE, "/*"));
	EXPECT_EQ((std::multiset<std::string>{"SAVE", "TOP"}), EntryNames(2));
	EXPECT_EQ(1, GetDir(0, 8, TABLE, "save/sub/*"));
	EXPECT_EQ((std::multiset<std::string>{"deep"}), EntryNames(1));
	EXPECT_EQ(1, GetDir(0, 8, TABLE, "/S*/I*.SYS"));
	// An empty card gives a count of 0, not an error.
	EXPECT_EQ(0, GetDir(1, 8, TABLE, "/*"));
}

TEST_F(McServTest, LongNamesAreCutAtThirtyOneCharacters)
{
	// The name field has 32 bytes, 32 to 63 of the entry, and the last is kept for the terminator.
	std::string name(40, 'n');
	TestSupport::WriteFile(m_mc1 / name, "x");
	memset(m_ram.data() + TABLE, 0xEE, 64);
	ASSERT_EQ(1, GetDir(1, 1, TABLE, "/*"));
	EXPECT_EQ(std::string(31, 'n'), std::string(reinterpret_cast<char*>(m_ram.data() + TABLE + 32)));
	EXPECT_EQ(0, m_ram[TABLE + 63]);
}

TEST_F(McServTest, ChDirAnswersWhetherTheFolderExists)
{
	EXPECT_EQ(0, ChDir(0, "/SAVE"));
	EXPECT_EQ(0, ChDir(0, "/"));
	EXPECT_EQ(-1, ChDir(0, "/NONE"));
	// The folder is on card 0 alone, so this shows that the port chooses the root.
	EXPECT_EQ(-1, ChDir(1, "/SAVE"));
}

TEST_F(McServTest, PortsAboveOneAndUnsafePathsAreRefused)
{
	// A bad port answers -1, a bad path -4.
	EXPECT_EQ(-1, Open(2, 0x202, "/SAVE/DATA"));
	EXPECT_EQ(-1, ChDir(2, "/SAVE"));
	memset(m_ram.data() + TABLE, 0xEE, 64);
	EXPECT_EQ(-1, GetDir(2, 8, TABLE, "/*"));
	EXPECT_EQ(0xEEEEEEEEu, Word(TABLE));
	// Two of these climb out of the card folder to the file "x" beside it. "CON" is a device name
	// on Windows and ':' isn't allowed in a file name there, but the refusal is expected on any
	// host.
	for(const char* path : {"/../x", "CON", "/SAVE/../../x", "/SAVE/a:b", ""})
	{
		EXPECT_EQ(-4, Open(0, 1, path)) << path;
		EXPECT_EQ(-4, Open(0, 0x202, path)) << path;
		// The empty path is swapped for "/..", so nothing is claimed here about ChDir with an
		// empty path.
		EXPECT_EQ(-4, ChDir(0, path[0] == 0 ? "/.." : path)) << path;
	}
	// The opens with 0x202 must not have emptied or replaced the outer file.
	EXPECT_EQ("outside", TestSupport::ReadFile(m_folder.Path() / "x"));
	EXPECT_FALSE(std::filesystem::exists(m_mc0 / "CON"));
}

TEST_F(McServTest, VersionAndInfoAnswerTheFixedCard)
{
	ClearRequest();
	Call(254);
	EXPECT_EQ(0u, m_ret[0]);
	EXPECT_EQ(0x20Au, m_ret[1]);
	EXPECT_EQ(0x20Eu, m_ret[2]);
	EXPECT_EQ(UNTOUCHED, m_ret[3]);
	// Unknown methods answer nothing.
	Call(7);
	EXPECT_EQ(UNTOUCHED, m_ret[0]);

	struct CASE
	{
		uint32_t type, free, format;
		uint32_t word0, word1, word90;
	};
	// Each flag selects one output word, at byte 0, 4 or 0x90; a flag of 0 leaves its word alone.
	const CASE cases[] = {
	    {1, 1, 1, 2, 0x800000, 1},
	    {1, 0, 0, 2, UNTOUCHED, UNTOUCHED},
	    {0, 1, 0, UNTOUCHED, 0x800000, UNTOUCHED},
	    {0, 0, 1, UNTOUCHED, UNTOUCHED, 1},
	};
	for(const auto& test : cases)
	{
		// The fill equals UNTOUCHED when read as a word, and 0x100 bytes reach past the last
		// output at 0x90.
		memset(m_ram.data() + BUFFER, 0xCC, 0x100);
		ClearRequest();
		SetWord(12, test.type);
		SetWord(16, test.free);
		SetWord(20, test.format);
		SetWord(28, BUFFER);
		EXPECT_EQ(0, Call(1));
		EXPECT_EQ(test.word0, Word(BUFFER));
		EXPECT_EQ(test.word1, Word(BUFFER + 4));
		EXPECT_EQ(test.word90, Word(BUFFER + 0x90));
	}
}

// Addresses, sizes and lengths past EE RAM or the request block answer -1
// and touch nothing; a path that doesn't end in the block answers -4.
TEST_F(McServTest, EveryAddressSizeAndLengthIsBounded)
{
	TestSupport::WriteFile(m_mc0 / "SAVE" / "DATA", "0123456789");
	ASSERT_EQ(1, Open(0, 2, "/SAVE/DATA"));
	const uint32_t end = EE_RAM_SIZE;
	// The end of RAM itself is fine.
	EXPECT_EQ(4, Read(1, 4, end - 4, end - 8));
	Seek(1, 0, 0);
	struct CASE
	{
		uint32_t size;
		uint32_t address;
		uint32_t clear;
	};
	// In the second case a 32-bit sum of address and size would wrap to 0x001FFFFF and seem to
	// fit. In the third the read fits, but the 8 bytes to clear run 4 past the end. The last size
	// is negative when taken as signed.
	const CASE reads[] = {
	    {8, end - 4, 0},
	    {0xFFFFFFFF, BUFFER, 0},
	    {4, BUFFER, end - 4},
	    {0x80000000, 0, 0},
	};
	memset(m_ram.data() + end - 16, 0x55, 16);
	for(const auto& test : reads)
	{
		EXPECT_EQ(-1, Read(1, test.size, test.address, test.clear)) << test.size << " " << test.address;
		// Write has no clear address, so the case that fails for that reason alone is skipped.
		if(test.clear == 0)
		{
			EXPECT_EQ(-1, Write(1, test.size, test.address, "")) << test.size << " " << test.address;
		}
	}
	EXPECT_EQ(0x55555555u, Word(end - 4));
	// Leading bytes past the request block.
	ClearRequest();
	SetWord(0, 1);
	SetWord(20, REQUEST_SIZE - 32 + 1);
	SetWord(24, BUFFER);
	EXPECT_EQ(-1, Call(Iop::CMcServ::METHOD_WRITE));
	// 32 + 0xFFFFFFF0 wraps to 0x10 in 32 bits, so a bound on the plain sum would let it through.
	SetWord(20, 0xFFFFFFF0);
	EXPECT_EQ(-1, Call(Iop::CMcServ::METHOD_WRITE));
	SetWord(20, REQUEST_SIZE - 32);
	EXPECT_EQ(static_cast<int32_t>(REQUEST_SIZE - 32), Call(Iop::CMcServ::METHOD_WRITE));
	// Requests shorter than their layout.
	EXPECT_EQ(-1, Call(Iop::CMcServ::METHOD_WRITE, 28));
	ClearRequest();
	SetWord(0, 1);
	SetWord(12, 1);
	SetWord(24, BUFFER);
	// The clear address is the word at byte 28, just past a request of 28 bytes.
	EXPECT_EQ(-1, Call(Iop::CMcServ::METHOD_READ, 28));
	ClearRequest();
	// The first output word would still fit at end - 4, but the whole information block must lie
	// in RAM.
	SetWord(28, end - 4);
	SetWord(12, 1);
	EXPECT_EQ(-1, Call(1));
	EXPECT_EQ(-1, Call(1, 24));
	// Entry tables past the end.
	EXPECT_EQ(-1, GetDir(0, 2, end - 64, "/*"));
	// 0x08000000 * 64 is 0x200000000, which is 0 in 32 bits.
	EXPECT_EQ(-1, GetDir(0, 0x08000000, 0, "/*"));
	// One entry ends exactly at the end of RAM. With a maximum of 2 the same table was refused
	// although one name matches: the maximum is what gets bounded.
	EXPECT_EQ(1, GetDir(0, 1, end - 64, "/*"));
	// A path or pattern running to the block's end.
	memset(m_ram.data() + REQUEST, 'A', REQUEST_SIZE);
	// Port 0 is put back so that the unterminated path is what gets refused, not the port.
	SetWord(0, 0);
	EXPECT_EQ(-4, Call(Iop::CMcServ::METHOD_OPEN));
	EXPECT_EQ(-4, Call(Iop::CMcServ::METHOD_CHDIR));
	SetWord(12, 1);
	SetWord(16, TABLE);
	EXPECT_EQ(-4, Call(Iop::CMcServ::METHOD_GETDIR));
	// The request ends where the path would begin.
	EXPECT_EQ(-4, Call(Iop::CMcServ::METHOD_OPEN, 20));
}

TEST(McServKernelTest, TheKernelMakesMcServBetweenLibSdAndDbcMan)
{
	CIopKernelMachine machine;
	ASSERT_NE(nullptr, machine.bios->GetMcserv());
	// The kernel's own pointer and the lookup by name must give the same object.
	EXPECT_EQ(machine.bios->FindModule("mcserv"), machine.bios->GetMcserv());
}

TEST(McServPatternTest, StarStopsAtSlashAndCaseIsIgnored)
{
	struct CASE
	{
		const char* pattern;
		const char* path;
		bool match;
	};
	const CASE cases[] = {
	    {"/*", "/SAVE", true},           {"/*", "/SAVE/DATA", false},        {"/SAVE/*", "/SAVE/DATA", true},
	    {"/SAVE/*", "/SAVE", false},     {"/save/data", "/SAVE/DATA", true}, {"/*/DATA", "/SAVE/DATA", true},
	    {"/S*E/D*", "/SAVE/DATA", true}, {"/*A", "/SAVE/DATA", false},       {"/*", "/", true},
	    {"/a*b*c", "/aXbYbc", true},     {"/a*c", "/ab/c", false},           {"/DATA", "/DAT", false},
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.match, Iop::CMcServ::MatchPattern(test.pattern, test.path)) << test.pattern << " " << test.path;
	}
}

// What the server writes into EE RAM is reported, with the base address
// masked to the RAM: the bytes read (not the size asked), the block
// cleared, the entries written and the card information.
TEST_F(McServTest, ReportsWhatItWritesIntoEeRam)
{
	std::vector<std::pair<uint32_t, uint32_t>> writes;
	m_mcServ->SetEeRamWriteHandler([&](uint32_t address, uint32_t size) { writes.emplace_back(address, size); });
	TestSupport::WriteFile(m_mc0 / "SAVE" / "DATA", std::string(100, 'd'));
	int32_t handle = Open(0, 1, "/SAVE/DATA");
	// 0x20200000 is reported as 0x00200000. The cleared block comes first in the list, then the
	// 100 bytes there were out of 256 asked.
	EXPECT_EQ(100, Read(static_cast<uint32_t>(handle), 256, 0x20000000 | BUFFER, 0x00300100));
	// At the end of the file nothing is read, and no report of size 0 is made.
	EXPECT_EQ(0, Read(static_cast<uint32_t>(handle), 256, BUFFER, 0));
	// The two calls may run in either order, which is harmless because each writes one entry and
	// so reports the same pair.
	EXPECT_EQ(2, GetDir(0, 8, TABLE, "/SAVE/*") + GetDir(0, 8, TABLE, "/*"));
	ClearRequest();
	// One word is asked for, yet the report covers the block up to the end of its last word: 0x90
	// + 4 = 0x94.
	SetWord(12, 1);
	SetWord(28, 0x00300400);
	EXPECT_EQ(0, Call(Iop::CMcServ::METHOD_GETINFO));
	// A refused GetDir writes nothing.
	EXPECT_EQ(-1, GetDir(2, 8, TABLE, "/*"));
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{
	              {0x00300100, 8}, {BUFFER, 100}, {TABLE, 64}, {TABLE, 64}, {0x00300400, 0x94}}),
	          writes);
}
