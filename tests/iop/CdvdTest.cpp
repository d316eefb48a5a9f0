#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "framework/PtrStream.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Cdvdfsv.h"
#include "iop/modules/Cdvdman.h"
#include "iop/modules/SifMan.h"
#include "ps2/disc/ISO9660.h"
#include "tests/TestSupport.h"
#include "tests/iop/IopKernelMachine.h"
#include "tests/iop/RecordingSifMan.h"
#include "g_cdvdDisc.h"

using Iop::CCdvdfsv;
using Iop::CCdvdman;
using IopTestSupport::CRecordingSifMan;

namespace
{
	typedef std::vector<uint8_t> Bytes;

	const uint32_t SECTOR = 0x800;
	const uint32_t EE_RAM_SIZE = 0x2000000;
	const char SYSTEM_CNF[] = "BOOT2 = cdrom0:\\SLUS_000.01;1\r\nVER = 1.00\r\n";
	// Unwritten memory reads this.
	const uint8_t FILL = 0xCD;

	// The built disc with its system area (sectors 0-15, which ISO9660
	// leaves to the console) filled with a byte per sector, so that reads
	// there show which sector they took.
	Bytes TestImage()
	{
		Bytes image(g_cdvdDisc, g_cdvdDisc + g_cdvdDisc_SIZE);
		for(uint32_t sector = 0; sector < 16; sector++)
		{
			memset(image.data() + sector * SECTOR, 0xA0 + sector, SECTOR);
		}
		return image;
	}

	struct WRITE
	{
		uint32_t address;
		uint32_t size;
		bool operator==(const WRITE& other) const
		{
			return address == other.address && size == other.size;
		}
	};

	class CdvdTest : public testing::Test
	{
	protected:
		CdvdTest()
		    : m_image(TestImage())
		    , m_iopRam(IopRam::SIZE, FILL)
		    , m_eeRam(EE_RAM_SIZE, FILL)
		    , m_cdvdman(m_iopRam.data())
		    , m_cdvdfsv(&m_sifMan, m_iopRam.data())
		{
			m_cdvdman.SetWriteHandler(
			    [this](uint32_t address, uint32_t size) {
				    m_iopWrites.push_back({address, size});
			    });
			m_cdvdfsv.SetIopWriteHandler(
			    [this](uint32_t address, uint32_t size) {
				    m_iopWrites.push_back({address, size});
			    });
			m_cdvdfsv.SetEeWriteHandler(
			    [this](uint32_t address, uint32_t size) {
				    m_eeWrites.push_back({address, size});
			    });
		}

		void Mount()
		{
			m_disc =
			    std::make_unique<CISO9660>(std::make_unique<Framework::CPtrStream>(m_image.data(), m_image.size()));
			m_cdvdman.SetIsoImage(m_disc.get());
			m_cdvdfsv.SetIsoImage(m_disc.get());
		}

		// A call as the EE makes it: the request and the answer lie in EE
		// RAM (at 0x1000 and 0x1800 here); the answer's words come back.
		std::vector<uint32_t> Call(uint32_t serverId, uint32_t method, const std::vector<uint32_t>& request,
		                           uint32_t retSize = 16)
		{
			CSifModule* server = m_sifMan.Find(serverId);
			EXPECT_NE(nullptr, server);
			if(server == nullptr)
			{
				return {};
			}
			uint32_t* args = reinterpret_cast<uint32_t*>(m_eeRam.data() + REQUEST);
			uint32_t* ret = reinterpret_cast<uint32_t*>(m_eeRam.data() + ANSWER);
			if(!request.empty())
			{
				memcpy(args, request.data(), request.size() * 4);
			}
			memset(ret, 0xEE, retSize);
			EXPECT_TRUE(
			    server->Invoke(method, args, static_cast<uint32_t>(request.size() * 4), ret, retSize, m_eeRam.data()));
			std::vector<uint32_t> answer(ret, ret + retSize / 4);
			// Leave EE RAM as it was but for what the call wrote elsewhere.
			memset(args, FILL, request.size() * 4);
			memset(ret, FILL, retSize);
			return answer;
		}

		uint32_t CallFirst(uint32_t serverId, uint32_t method, const std::vector<uint32_t>& request)
		{
			std::vector<uint32_t> answer = Call(serverId, method, request);
			return answer.empty() ? 0 : answer[0];
		}

		// The file search with the path at byte 36 of a request of the size
		// given (the path's bytes cut to it); the request words 0 and 1 after
		// it in words.
		uint32_t Search(const std::string& path, uint32_t requestSize, uint32_t (&words)[2])
		{
			CSifModule* server = m_sifMan.Find(CCdvdfsv::SERVER_SEARCHFILE);
			Bytes request(requestSize + 0x400, 0x55);
			memset(request.data(), 0, 8);
			memcpy(request.data() + 36, path.c_str(), std::min<size_t>(path.size() + 1, request.size() - 36));
			uint8_t* args = m_eeRam.data() + REQUEST;
			memcpy(args, request.data(), request.size());
			uint32_t ret[4] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
			server->Invoke(0, reinterpret_cast<uint32_t*>(args), requestSize, ret, sizeof(ret), m_eeRam.data());
			memcpy(words, args, 8);
			memset(args, FILL, request.size());
			return ret[0];
		}

		Bytes Sector(uint32_t sector) const
		{
			return Bytes(m_image.begin() + sector * SECTOR, m_image.begin() + (sector + 1) * SECTOR);
		}

		// Memory filled but for the sectors at their places.
		static Bytes Expected(uint32_t size, const std::vector<std::pair<uint32_t, Bytes>>& writes)
		{
			Bytes expected(size, FILL);
			for(const auto& write : writes)
			{
				size_t fit = std::min<size_t>(write.second.size(), size - write.first);
				memcpy(expected.data() + write.first, write.second.data(), fit);
			}
			return expected;
		}

		enum : uint32_t
		{
			REQUEST = 0x1000,
			ANSWER = 0x1800,
		};

		Bytes m_image;
		Bytes m_iopRam;
		Bytes m_eeRam;
		CRecordingSifMan m_sifMan;
		std::unique_ptr<CISO9660> m_disc;
		CCdvdman m_cdvdman;
		CCdvdfsv m_cdvdfsv;
		std::vector<WRITE> m_iopWrites;
		std::vector<WRITE> m_eeWrites;
	};

	void ExpectSameMemory(const Bytes& expected, const Bytes& actual)
	{
		ASSERT_EQ(expected.size(), actual.size());
		for(size_t i = 0; i < expected.size(); i++)
		{
			if(expected[i] != actual[i])
			{
				ADD_FAILURE() << "first difference at 0x" << std::hex << i;
				return;
			}
		}
	}
}

TEST_F(CdvdTest, ServersAreRegisteredInTheirOrder)
{
	const uint32_t expected[] = {0x80000592, 0x80000593, 0x80000595, 0x80000597, 0x8000059C};
	ASSERT_EQ(5U, m_sifMan.registered.size());
	for(size_t i = 0; i < 5; i++)
	{
		EXPECT_EQ(expected[i], m_sifMan.registered[i].first) << i;
		EXPECT_NE(nullptr, m_sifMan.registered[i].second) << i;
	}
	EXPECT_EQ("cdvdfsv", m_cdvdfsv.GetId());
	EXPECT_EQ(0U, m_cdvdfsv.GetStreamPosition());
}

TEST_F(CdvdTest, CdvdmanNamesItsFunctions)
{
	EXPECT_EQ("cdvdman", m_cdvdman.GetId());
	EXPECT_EQ("CdRead", m_cdvdman.GetFunctionName(6));
	EXPECT_EQ("CdSync", m_cdvdman.GetFunctionName(11));
	EXPECT_EQ("unknown", m_cdvdman.GetFunctionName(7));
}

// The answers that need no disc; methods not listed leave the answer as it
// was (0xEEEEEEEE).
TEST_F(CdvdTest, FixedAnswers)
{
	struct CASE
	{
		uint32_t server;
		uint32_t method;
		std::vector<uint32_t> answer;
	};
	const uint32_t E = 0xEEEEEEEE;
	const CASE cases[] = {
	    {0x80000592, 0, {E, E, E, 0xFF}}, {0x80000592, 1, {E, E, E, E}},  {0x80000593, 3, {0x14, E, E, E}},
	    {0x80000593, 4, {0, E, E, E}},    {0x80000593, 12, {0, E, E, E}}, {0x80000593, 34, {1, E, E, E}},
	    {0x80000593, 5, {E, E, E, E}},    {0x80000595, 4, {1, E, E, E}},  {0x80000595, 14, {2, E, E, E}},
	    {0x80000595, 2, {E, E, E, E}},    {0x8000059C, 0, {2, E, E, E}},  {0x8000059C, 1, {E, E, E, E}},
	    {0x80000597, 1, {E, E, E, E}},
	};
	for(const CASE& test : cases)
	{
		EXPECT_EQ(test.answer, Call(test.server, test.method, {0, 0, 0, 0}))
		    << std::hex << test.server << " method " << test.method;
	}
	// An answer too short for a word is left alone.
	EXPECT_EQ(std::vector<uint32_t>(), Call(0x80000593, 3, {}, 0));
	ExpectSameMemory(Bytes(EE_RAM_SIZE, FILL), m_eeRam);
}

// Without a disc: CdRead answers 1, the EE read 0, the search 0, the stream
// read its count; no memory changes.
TEST_F(CdvdTest, WithoutADiscReadsWriteNothing)
{
	EXPECT_EQ(1U, m_cdvdman.CdRead(16, 2, 0x4000, 0));
	EXPECT_EQ(0U, CallFirst(0x80000595, 1, {16, 2, 0x4000}));
	EXPECT_EQ(0U, CallFirst(0x80000595, 13, {16, 2, 0x4000}));
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {100, 0, 0, 1}));
	EXPECT_EQ(3U, CallFirst(0x80000595, 9, {0, 3, 0x4000, 2}));
	// Nothing read: the position stays.
	EXPECT_EQ(100U, m_cdvdfsv.GetStreamPosition());
	uint32_t words[2] = {};
	EXPECT_EQ(0U, Search("\\SYSTEM.CNF;1", 0x124, words));
	ExpectSameMemory(Bytes(IopRam::SIZE, FILL), m_iopRam);
	ExpectSameMemory(Bytes(EE_RAM_SIZE, FILL), m_eeRam);
	EXPECT_TRUE(m_iopWrites.empty());
	EXPECT_TRUE(m_eeWrites.empty());
}

// The sector is cut to 21 bits and the IOP buffer to IOP RAM's 2 MiB; a
// null buffer reads nothing.
TEST_F(CdvdTest, CdReadMasksTheSectorAndTheBuffer)
{
	Mount();
	struct CASE
	{
		uint32_t sector;
		uint32_t count;
		uint32_t buffer;
		uint32_t firstSector;
		uint32_t at;
	};
	const CASE cases[] = {
	    {0x00200005, 1, 0x4000, 5, 0x4000},
	    {0xFFE00003, 2, 0x00204800, 3, 0x4800},
	    {7, 3, 0x80010000, 7, 0x10000},
	};
	for(const CASE& test : cases)
	{
		std::fill(m_iopRam.begin(), m_iopRam.end(), FILL);
		m_iopWrites.clear();
		EXPECT_EQ(1U, m_cdvdman.CdRead(test.sector, test.count, test.buffer, 0));
		std::vector<std::pair<uint32_t, Bytes>> writes;
		for(uint32_t i = 0; i < test.count; i++)
		{
			writes.emplace_back(test.at + i * SECTOR, Sector(test.firstSector + i));
		}
		ExpectSameMemory(Expected(IopRam::SIZE, writes), m_iopRam);
		EXPECT_EQ(std::vector<WRITE>({{test.at, test.count * SECTOR}}), m_iopWrites);
	}
	std::fill(m_iopRam.begin(), m_iopRam.end(), FILL);
	m_iopWrites.clear();
	EXPECT_EQ(1U, m_cdvdman.CdRead(5, 1, 0, 0));
	ExpectSameMemory(Bytes(IopRam::SIZE, FILL), m_iopRam);
	EXPECT_TRUE(m_iopWrites.empty());
}

// A read running past the end of a memory stops there: the sector that
// straddles it is cut, the rest never read.
TEST_F(CdvdTest, ReadsStopAtTheEndOfTheMemory)
{
	Mount();
	EXPECT_EQ(1U, m_cdvdman.CdRead(5, 3, 0x1FFC00, 0));
	ExpectSameMemory(Expected(IopRam::SIZE, {{0x1FFC00, Sector(5)}}), m_iopRam);
	EXPECT_EQ(std::vector<WRITE>({{0x1FFC00, 0x400}}), m_iopWrites);

	EXPECT_EQ(0U, CallFirst(0x80000595, 1, {6, 3, 0x1FFF800}));
	ExpectSameMemory(Expected(EE_RAM_SIZE, {{0x1FFF800, Sector(6)}}), m_eeRam);
	EXPECT_EQ(std::vector<WRITE>({{0x1FFF800, 0x800}}), m_eeWrites);

	std::fill(m_iopRam.begin(), m_iopRam.end(), FILL);
	m_iopWrites.clear();
	EXPECT_EQ(0U, CallFirst(0x80000595, 13, {7, 2, 0x3FFE00}));
	ExpectSameMemory(Expected(IopRam::SIZE, {{0x1FFE00, Sector(7)}}), m_iopRam);
	EXPECT_EQ(std::vector<WRITE>({{0x1FFE00, 0x200}}), m_iopWrites);
}

// Method 1 and the stream read both cut the EE buffer to 0x1FFFFFF;
// method 13 cuts the IOP buffer to 0x1FFFFF.
TEST_F(CdvdTest, RpcReadsMaskTheirBuffers)
{
	Mount();
	EXPECT_EQ(0U, CallFirst(0x80000595, 1, {3, 2, 0x02004000}));
	ExpectSameMemory(Expected(EE_RAM_SIZE, {{0x4000, Sector(3)}, {0x4800, Sector(4)}}), m_eeRam);
	EXPECT_EQ(std::vector<WRITE>({{0x4000, 0x1000}}), m_eeWrites);

	std::fill(m_eeRam.begin(), m_eeRam.end(), FILL);
	m_eeWrites.clear();
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {9, 0, 0, 1}));
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {0, 1, 0xFE008000, 2}));
	ExpectSameMemory(Expected(EE_RAM_SIZE, {{0x8000, Sector(9)}}), m_eeRam);
	EXPECT_EQ(std::vector<WRITE>({{0x8000, 0x800}}), m_eeWrites);

	EXPECT_EQ(0U, CallFirst(0x80000595, 13, {10, 1, 0xBFC05000}));
	ExpectSameMemory(Expected(IopRam::SIZE, {{0x5000, Sector(10)}}), m_iopRam);
	EXPECT_EQ(std::vector<WRITE>({{0x5000, 0x800}}), m_iopWrites);
}

// Command 1 sets the position; each read takes the sectors from it on and
// moves it past them.
TEST_F(CdvdTest, StreamReadsFollowThePosition)
{
	Mount();
	// The data file's sectors differ from each other.
	for(uint32_t sector = 100; sector < 104; sector++)
	{
		ASSERT_NE(Sector(sector), Sector(sector + 1)) << sector;
		ASSERT_NE(Bytes(SECTOR, 0), Sector(sector)) << sector;
	}
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {100, 0, 0, 1}));
	EXPECT_EQ(3U, CallFirst(0x80000595, 9, {0, 3, 0x00100000, 2}));
	EXPECT_EQ(103U, m_cdvdfsv.GetStreamPosition());
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {0, 1, 0x00200000, 2}));
	EXPECT_EQ(104U, m_cdvdfsv.GetStreamPosition());
	ExpectSameMemory(
	    Expected(EE_RAM_SIZE,
	             {{0x100000, Sector(100)}, {0x100800, Sector(101)}, {0x101000, Sector(102)}, {0x200000, Sector(103)}}),
	    m_eeRam);

	// Seek and init set the position too; status answers 1 and moves nothing.
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {50, 0, 0, 4}));
	EXPECT_EQ(50U, m_cdvdfsv.GetStreamPosition());
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {60, 0, 0, 9}));
	EXPECT_EQ(60U, m_cdvdfsv.GetStreamPosition());
	EXPECT_EQ(1U, CallFirst(0x80000595, 9, {70, 0, 0, 5}));
	EXPECT_EQ(0xEEEEEEEEU, CallFirst(0x80000595, 9, {70, 0, 0, 3}));
	EXPECT_EQ(60U, m_cdvdfsv.GetStreamPosition());
}

// Found: request words 0 and 1 take the file's first sector and its size,
// whichever separators the path uses.
TEST_F(CdvdTest, SearchFillsTheRequestWithTheFile)
{
	Mount();
	struct CASE
	{
		const char* path;
		uint32_t found;
		uint32_t size;
	};
	const CASE cases[] = {
	    {"\\SYSTEM.CNF;1", 1, sizeof(SYSTEM_CNF) - 1},
	    {"/system.cnf", 1, sizeof(SYSTEM_CNF) - 1},
	    {"\\DATA\\STREAM.BIN;1", 1, 200 * SECTOR},
	    {"\\MISSING.TXT;1", 0, 0},
	    {"\\DATA", 0, 0},
	};
	for(const CASE& test : cases)
	{
		uint32_t words[2] = {};
		EXPECT_EQ(test.found, Search(test.path, 0x124, words)) << test.path;
		EXPECT_EQ(test.size, words[1]) << test.path;
		if(test.found)
		{
			ASSERT_LT(words[0], m_image.size() / SECTOR);
			EXPECT_GT(words[0], 15U);
			if(test.size < SECTOR)
			{
				EXPECT_EQ(0, memcmp(m_image.data() + words[0] * SECTOR, SYSTEM_CNF, test.size)) << test.path;
			}
			else
			{
				EXPECT_EQ(0, memcmp(m_image.data() + words[0] * SECTOR, "sector 0000 ---\n", 16)) << test.path;
			}
		}
		else
		{
			EXPECT_EQ(0U, words[0]) << test.path;
		}
	}
}

// The path and its terminator must fit the 256 bytes of its field and the
// request; ";1" followed by more version digits still names SYSTEM.CNF.
TEST_F(CdvdTest, SearchPathIsBounded)
{
	Mount();
	auto pathOfLength = [](size_t length)
	{
		std::string path = "\\SYSTEM.CNF;1";
		path.append(length - path.size(), '1');
		return path;
	};
	struct CASE
	{
		std::string path;
		uint32_t requestSize;
		uint32_t found;
	};
	const CASE cases[] = {
	    {pathOfLength(255), 36 + 256, 1},
	    {pathOfLength(256), 36 + 300, 0},
	    {"\\SYSTEM.CNF;1", 36 + 14, 1},
	    // The terminator lies past the request's end.
	    {"\\SYSTEM.CNF;1", 36 + 13, 0},
	    {"\\SYSTEM.CNF;1", 36, 0},
	    {"\\SYSTEM.CNF;1", 8, 0},
	};
	for(const CASE& test : cases)
	{
		uint32_t words[2] = {};
		EXPECT_EQ(test.found, Search(test.path, test.requestSize, words))
		    << test.path.size() << " in " << test.requestSize;
		EXPECT_EQ(test.found ? sizeof(SYSTEM_CNF) - 1 : 0U, words[1]);
	}
}

// The kernel builds both at reset; CdRead and CdSync answer through v0 and
// cdvdfsv's own functions aren't there.
TEST(CdvdKernelTest, ModulesJoinTheKernelAndAnswerThroughV0)
{
	CIopKernelMachine machine;
	CCdvdman* cdvdman = machine.bios->GetCdvdman();
	ASSERT_NE(nullptr, cdvdman);
	ASSERT_NE(nullptr, machine.bios->GetCdvdfsv());
	EXPECT_EQ(cdvdman, machine.bios->FindModule("cdvdman"));
	EXPECT_EQ(machine.bios->GetCdvdfsv(), machine.bios->FindModule("cdvdfsv"));

	Bytes image = TestImage();
	CISO9660 disc(std::make_unique<Framework::CPtrStream>(image.data(), image.size()));
	cdvdman->SetIsoImage(&disc);
	CMIPSCpu& cpu = machine.subSystem->m_cpu;
	const uint32_t arguments[] = {0x00200002, 2, 0x00108000, 0};
	for(unsigned int i = 0; i < 4; i++)
	{
		cpu.state.gpr[IopRam::REG_A0 + i].w[0] = arguments[i];
	}
	cpu.state.gpr[IopRam::REG_V0].w[0] = 0xDEAD;
	cpu.state.gpr[IopRam::REG_V0].w[1] = 0xDEAD;
	cdvdman->Invoke(cpu, CCdvdman::FUNCTION_CDREAD);
	EXPECT_EQ(1U, cpu.state.gpr[IopRam::REG_V0].w[0]);
	EXPECT_EQ(0U, cpu.state.gpr[IopRam::REG_V0].w[1]);
	EXPECT_EQ(0, memcmp(machine.subSystem->m_ram + 0x108000, image.data() + 2 * SECTOR, 2 * SECTOR));

	cpu.state.gpr[IopRam::REG_V0].w[0] = 0xDEAD;
	cdvdman->Invoke(cpu, CCdvdman::FUNCTION_CDSYNC);
	EXPECT_EQ(1U, cpu.state.gpr[IopRam::REG_V0].w[0]);
	cdvdman->Invoke(cpu, 7);
	EXPECT_EQ(1U, cpu.state.gpr[IopRam::REG_V0].w[0]);
	cdvdman->SetIsoImage(nullptr);

	EXPECT_EQ("Not implemented.", TestSupport::RuntimeErrorOf([&]() { machine.bios->GetCdvdfsv()->Invoke(cpu, 4); }));
}

// The kernel's modules clear the compiled blocks their reads overwrite in
// IOP RAM, and no others.
TEST(CdvdKernelTest, ReadsIntoIopRamClearTheBlocksTheyOverwrite)
{
	CIopKernelMachine machine;
	auto sifMan = new CRecordingSifMan();
	machine.bios->Reset(sifMan);
	Bytes image = TestImage();
	CISO9660 disc(std::make_unique<Framework::CPtrStream>(image.data(), image.size()));
	machine.bios->GetCdvdman()->SetIsoImage(&disc);
	machine.bios->GetCdvdfsv()->SetIsoImage(&disc);

	// A function at each place, run once in a thread of its own.
	const uint32_t CDREAD_TARGET = 0x5000;
	const uint32_t CDVDFSV_TARGET = 0x6000;
	const uint32_t UNTOUCHED = CDVDFSV_TARGET + SECTOR;
	const uint32_t function[] = {0x03E00008, 0}; // jr ra; nop
	CMipsExecutor& executor = machine.subSystem->m_executor;
	for(uint32_t address : {CDREAD_TARGET, CDVDFSV_TARGET, UNTOUCHED})
	{
		machine.Load(function, address);
		machine.StartThread(address, 7);
		ASSERT_TRUE(machine.RunUntil([&]() { return machine.bios->GetCurrentThreadId() == CIopBios::INVALID_ID; }));
		ASSERT_NE(nullptr, executor.FindBlockAt(address)) << std::hex << address;
	}

	EXPECT_EQ(1U, machine.bios->GetCdvdman()->CdRead(20, 1, CDREAD_TARGET, 0));
	EXPECT_EQ(0, memcmp(machine.subSystem->m_ram + CDREAD_TARGET, image.data() + 20 * SECTOR, SECTOR));
	EXPECT_EQ(nullptr, executor.FindBlockAt(CDREAD_TARGET));
	EXPECT_NE(nullptr, executor.FindBlockAt(CDVDFSV_TARGET));

	uint32_t request[3] = {21, 1, CDVDFSV_TARGET};
	uint32_t answer = 0xEEEEEEEE;
	CSifModule* server = sifMan->Find(CCdvdfsv::SERVER_NCMD);
	ASSERT_NE(nullptr, server);
	server->Invoke(CCdvdfsv::NCMD_READIOPMEM, request, sizeof(request), &answer, sizeof(answer), nullptr);
	EXPECT_EQ(0U, answer);
	EXPECT_EQ(0, memcmp(machine.subSystem->m_ram + CDVDFSV_TARGET, image.data() + 21 * SECTOR, SECTOR));
	EXPECT_EQ(nullptr, executor.FindBlockAt(CDVDFSV_TARGET));
	EXPECT_NE(nullptr, executor.FindBlockAt(UNTOUCHED));
	machine.bios->GetCdvdman()->SetIsoImage(nullptr);
	machine.bios->GetCdvdfsv()->SetIsoImage(nullptr);
}
