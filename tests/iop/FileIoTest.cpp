#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "framework/Config.h"
#include "framework/MemStream.h"
#include "framework/PathUtils.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "iop/SifModule.h"
#include "iop/modules/FileIo.h"
#include "iop/modules/Ioman.h"
#include "iop/modules/SifMan.h"
#include "iop/modules/ioman/DirectoryDevice.h"
#include "mips/MIPSCpu.h"
#include "tests/TestSupport.h"

using Iop::CFileIo;
using Iop::CIoman;

namespace
{
	const char* const HOST_PREFERENCE = "ps2.host.directory";
	const uint32_t EE_RAM_SIZE = 0x2000000;

	// Keeps what the server gives the SIF: its registration and packets.
	class CFakeSifMan : public Iop::CSifMan
	{
	public:
		void RegisterModule(uint32_t serverId, CSifModule* module) override
		{
			servers[serverId] = module;
		}
		void UnregisterModule(uint32_t serverId) override
		{
			servers.erase(serverId);
		}
		void SendPacket(const void* packet, uint32_t size) override
		{
			auto bytes = static_cast<const uint8_t*>(packet);
			packets.emplace_back(bytes, bytes + size);
		}
		void SetDmaBuffer(uint32_t, uint32_t) override {}
		void SendCallReply(uint32_t, const void*) override {}
		uint32_t SifSetDma(uint32_t, uint32_t count) override
		{
			return count;
		}

		std::map<uint32_t, CSifModule*> servers;
		std::vector<std::vector<uint8_t>> packets;
	};

	std::vector<uint32_t> PacketWords(const std::vector<uint8_t>& packet)
	{
		std::vector<uint32_t> words(packet.size() / 4);
		memcpy(words.data(), packet.data(), words.size() * 4);
		return words;
	}

	// "host:data.bin" holds the ten digits; EE RAM is the whole 32 MiB.
	class FileIoTest : public testing::Test
	{
	protected:
		FileIoTest()
		    : m_config(m_folder.Path() / "Config.xml")
		    , m_eeRam(EE_RAM_SIZE, 0)
		{
			TestSupport::WriteFile(m_folder.Path() / "data.bin", "0123456789");
			m_config.DeclareStringPreference(HOST_PREFERENCE, Framework::PathToUtf8(m_folder.Path()).c_str());
			m_ioman = std::make_unique<CIoman>(m_ioRam.data(), &m_config);
			m_ioman->RegisterDevice("host", std::make_shared<Iop::Ioman::CDirectoryDevice>(m_config, HOST_PREFERENCE));
			m_fileIo = std::make_unique<CFileIo>(m_sifMan, *m_ioman);
		}

		// One call with the request words (and a path at a byte offset);
		// the answer's first word.
		uint32_t Call(CFileIo& fileIo, uint32_t method, std::vector<uint32_t> words, const char* path = nullptr,
		              uint32_t pathOffset = 0)
		{
			std::vector<uint32_t> args(32, 0);
			std::copy(words.begin(), words.end(), args.begin());
			if(path != nullptr)
			{
				strcpy(reinterpret_cast<char*>(args.data()) + pathOffset, path);
			}
			uint32_t ret[4] = {0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC};
			EXPECT_TRUE(fileIo.Invoke(method, args.data(), static_cast<uint32_t>(args.size() * 4), ret, sizeof(ret),
			                          m_eeRam.data()));
			memcpy(m_lastRet, ret, sizeof(ret));
			return ret[0];
		}

		std::string EeText(uint32_t address, size_t size) const
		{
			return std::string(reinterpret_cast<const char*>(m_eeRam.data() + address), size);
		}

		std::vector<uint32_t> EeWords(uint32_t address, size_t count) const
		{
			std::vector<uint32_t> words(count);
			memcpy(words.data(), m_eeRam.data() + address, count * 4);
			return words;
		}

		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config;
		std::vector<uint8_t> m_ioRam = std::vector<uint8_t>(0x200000, 0);
		std::vector<uint8_t> m_eeRam;
		CFakeSifMan m_sifMan;
		std::unique_ptr<CIoman> m_ioman;
		std::unique_ptr<CFileIo> m_fileIo;
		uint32_t m_lastRet[4] = {};
	};
}

TEST_F(FileIoTest, RegistersAsServer80000001AndHasNoModuleFunctions)
{
	ASSERT_EQ(1U, m_sifMan.servers.size());
	EXPECT_EQ(m_fileIo.get(), m_sifMan.servers[0x80000001]);
	EXPECT_EQ("fileio", m_fileIo->GetId());
	EXPECT_EQ(CFileIo::MODE_NONE, m_fileIo->GetMode());
	auto cpu = std::make_unique<CMIPSCpu>();
	EXPECT_THROW(m_fileIo->Invoke(*cpu, 4), std::exception);
}

// Method 0 first: the older protocol, words from the first on, and never a
// packet.
TEST_F(FileIoTest, OlderProtocolServesFromTheFirstWordWithoutPackets)
{
	EXPECT_EQ(3U, Call(*m_fileIo, 0, {1}, "host:data.bin", 4));
	EXPECT_EQ(CFileIo::MODE_BASIC, m_fileIo->GetMode());
	// Read 4 to 0x100000, then through a kernel-segment address.
	EXPECT_EQ(4U, Call(*m_fileIo, 2, {3, 0x100000, 4}));
	EXPECT_EQ("0123", EeText(0x100000, 4));
	EXPECT_EQ(2U, Call(*m_fileIo, 2, {3, 0x80100010, 2}));
	EXPECT_EQ("45", EeText(0x100010, 2));
	EXPECT_EQ(8U, Call(*m_fileIo, 4, {3, 0xFFFFFFFE, 2}));
	EXPECT_EQ(1U, Call(*m_fileIo, 4, {3, 1, 0}));
	EXPECT_EQ(3U, Call(*m_fileIo, 4, {3, 2, 1}));
	EXPECT_EQ(0U, Call(*m_fileIo, 1, {3}));
	EXPECT_EQ(0xFFFFFFFFU, Call(*m_fileIo, 1, {3}));
	// The set-up method means nothing here: no answer is written.
	EXPECT_EQ(0xCCCCCCCCU, Call(*m_fileIo, 255, {0x1000, 2}));
	EXPECT_EQ(CFileIo::MODE_BASIC, m_fileIo->GetMode());

	// Writes create through mc-style flags on the host device, too.
	uint32_t handle = Call(*m_fileIo, 0, {0x203}, "host:out.bin", 4);
	EXPECT_EQ(4U, handle);
	memcpy(m_eeRam.data() + 0x200000, "written", 7);
	EXPECT_EQ(7U, Call(*m_fileIo, 3, {handle, 0x200000, 7}));
	EXPECT_EQ(0U, Call(*m_fileIo, 1, {handle}));
	EXPECT_EQ("written", TestSupport::ReadFile(m_folder.Path() / "out.bin"));

	// Without "iop.fileio.stdlogging" handle 1 doesn't exist.
	memcpy(m_eeRam.data() + 0x200000, "hello\n", 6);
	testing::internal::CaptureStdout();
	EXPECT_EQ(0xFFFFFFFFU, Call(*m_fileIo, 3, {1, 0x200000, 6}));
	EXPECT_EQ("Iop::CIoman::Write: Error occured while trying to write file : Invalid file handle.\r\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_TRUE(m_sifMan.packets.empty());
}

// EE buffers are masked to 32 MiB and must fit; otherwise -1 and nothing is
// read or written.
TEST_F(FileIoTest, BuffersOutsideEeRamAreRefused)
{
	ASSERT_EQ(3U, Call(*m_fileIo, 0, {1}, "host:data.bin", 4));
	testing::internal::CaptureStdout();
	EXPECT_EQ(0xFFFFFFFFU, Call(*m_fileIo, 2, {3, 0x21FFFFF8, 16}));
	EXPECT_EQ(0xFFFFFFFFU, Call(*m_fileIo, 3, {3, 0x01FFFFFF, 2}));
	EXPECT_EQ(0xFFFFFFFFU, Call(*m_fileIo, 2, {3, 0, 0xFFFFFFFF}));
	EXPECT_EQ("Iop::CIoman::Read: Error occured while trying to read file : Invalid buffer.\r\n"
	          "Iop::CIoman::Write: Error occured while trying to write file : Invalid buffer.\r\n"
	          "Iop::CIoman::Read: Error occured while trying to read file : Invalid buffer.\r\n",
	          testing::internal::GetCapturedStdout());
	// Nothing moved: the next read starts at 0, at the masked end of RAM.
	EXPECT_EQ(8U, Call(*m_fileIo, 2, {3, 0x21FFFFF8, 8}));
	EXPECT_EQ("01234567", EeText(0x1FFFFF8, 8));
}

// Method 255 first: the newer protocol. Its answer is "....rawr" and the
// two words are kept; every open, close, read and seek answers into the
// kept block ({word 0, method, word 1, word 2, result, 0, 0, 0}) and sends
// the 16-byte packet {16, 0, 0x80000011, 0}; writes do nothing.
TEST_F(FileIoTest, NewerProtocolAnswersByBlockAndPacket)
{
	const uint32_t block = 0x00300000;
	memset(m_eeRam.data() + block, 0xEE, 64);
	EXPECT_EQ(0x2E2E2E2EU, Call(*m_fileIo, 255, {0x80000000 | block, 0x1234}));
	EXPECT_EQ(0x72776172U, m_lastRet[1]);
	EXPECT_EQ(CFileIo::MODE_3100, m_fileIo->GetMode());
	EXPECT_EQ(0x80000000U | block, m_fileIo->GetKeptWords().resultAddress);
	EXPECT_EQ(0x1234U, m_fileIo->GetKeptWords().secondWord);
	EXPECT_TRUE(m_sifMan.packets.empty());

	struct STEP
	{
		uint32_t method;
		std::vector<uint32_t> words;
		uint32_t result;
	};
	const STEP steps[] = {
	    {0, {0xA0, 0xA1, 0xA2, 1}, 3},
	    {2, {0xB0, 0xB1, 0xB2, 3, 0x100000, 6}, 6},
	    {4, {0xC0, 0xC1, 0xC2, 3, 0xFFFFFFFF, 2}, 9},
	    {4, {0xD0, 0xD1, 0xD2, 3, 2, 0}, 2},
	    {1, {0xE0, 0xE1, 0xE2, 3}, 0},
	    {1, {0xF0, 0xF1, 0xF2, 3}, 0xFFFFFFFF},
	};
	testing::internal::CaptureStdout();
	for(const STEP& step : steps)
	{
		size_t packets = m_sifMan.packets.size();
		const char* path = (step.method == 0) ? "host:data.bin" : nullptr;
		EXPECT_EQ(step.result, Call(*m_fileIo, step.method, step.words, path, 20)) << step.method;
		EXPECT_EQ(
		    (std::vector<uint32_t>{step.words[0], step.method, step.words[1], step.words[2], step.result, 0, 0, 0}),
		    EeWords(block, 8))
		    << step.method;
		EXPECT_EQ(0xEEEEEEEEU, EeWords(block + 32, 1)[0]);
		ASSERT_EQ(packets + 1, m_sifMan.packets.size());
		EXPECT_EQ((std::vector<uint32_t>{16, 0, 0x80000011, 0}), PacketWords(m_sifMan.packets.back()));
	}
	testing::internal::GetCapturedStdout();
	EXPECT_EQ("012345", EeText(0x100000, 6));

	// A write, or a method without a meaning, answers nothing.
	memset(m_eeRam.data() + block, 0xEE, 32);
	EXPECT_EQ(0xCCCCCCCCU, Call(*m_fileIo, 3, {0, 0, 0, 3, 0x100000, 4}));
	EXPECT_EQ(0xCCCCCCCCU, Call(*m_fileIo, 7, {}));
	EXPECT_EQ(6U, m_sifMan.packets.size());
	EXPECT_EQ(0xEEEEEEEEU, EeWords(block, 1)[0]);
}

// Reads and answers written into EE RAM are reported with their masked
// address and the bytes written.
TEST_F(FileIoTest, WritesIntoEeRamAreReported)
{
	std::vector<std::pair<uint32_t, uint32_t>> writes;
	m_fileIo->SetEeRamWriteHandler([&writes](uint32_t address, uint32_t size) { writes.emplace_back(address, size); });
	Call(*m_fileIo, 255, {0x20300000, 0});
	Call(*m_fileIo, 0, {0, 0, 0, 1}, "host:data.bin", 20);
	Call(*m_fileIo, 2, {0, 0, 0, 3, 0x80100000, 64});
	// A host file read past its end fails (the file stream's own rule):
	// nothing was read, so only the answer is reported.
	testing::internal::CaptureStdout();
	EXPECT_EQ(0xFFFFFFFFU, Call(*m_fileIo, 2, {0, 0, 0, 3, 0x100000, 64}));
	EXPECT_EQ("Iop::CIoman::Read: Error occured while trying to read file : Can't read after end of file.\r\n",
	          testing::internal::GetCapturedStdout());
	EXPECT_EQ(
	    (std::vector<std::pair<uint32_t, uint32_t>>{{0x300000, 32}, {0x100000, 10}, {0x300000, 32}, {0x300000, 32}}),
	    writes);
}

// What the first call picked and the kept words come back from a state; an
// archive saved before any call restores no protocol.
TEST_F(FileIoTest, ProtocolAndKeptWordsRoundTripThroughAState)
{
	Call(*m_fileIo, 255, {0x300000, 0x55});
	Framework::CMemStream saved;
	{
		Framework::CZipArchiveWriter writer;
		m_fileIo->SaveState(writer);
		writer.Write(saved);
	}
	CFakeSifMan otherSifMan;
	CFileIo restored(otherSifMan, *m_ioman);
	{
		Framework::CPtrStream input(saved.GetBuffer(), saved.GetSize());
		Framework::CZipArchiveReader reader(input);
		restored.LoadState(reader);
	}
	EXPECT_EQ(CFileIo::MODE_3100, restored.GetMode());
	EXPECT_EQ(0x300000U, restored.GetKeptWords().resultAddress);
	EXPECT_EQ(0x55U, restored.GetKeptWords().secondWord);
	// The next open is answered the newer way, at the kept block.
	EXPECT_EQ(3U, Call(restored, 0, {7, 0, 0, 1}, "host:data.bin", 20));
	EXPECT_EQ(1U, otherSifMan.packets.size());
	EXPECT_EQ(7U, EeWords(0x300000, 1)[0]);

	CFileIo fresh(otherSifMan, *m_ioman);
	Framework::CMemStream empty;
	{
		Framework::CZipArchiveWriter writer;
		fresh.SaveState(writer);
		writer.Write(empty);
	}
	Framework::CPtrStream input(empty.GetBuffer(), empty.GetSize());
	Framework::CZipArchiveReader reader(input);
	restored.LoadState(reader);
	EXPECT_EQ(CFileIo::MODE_NONE, restored.GetMode());
	EXPECT_EQ(4U, Call(restored, 0, {1}, "host:data.bin", 4));
	EXPECT_EQ(CFileIo::MODE_BASIC, restored.GetMode());
}
