#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/ps2/MachineProgramTest.h"
#include "g_cdvdDisc.h"
#include "g_discReader.h"

using namespace MachineTestSupport;

namespace
{
	const uint32_t SECTOR_SIZE = 2048;
	// The program's buffers, one after another from 0x00200000.
	const uint32_t BUFFERS = 0x00200000;
	const uint32_t CONFIG_BUFFER = 0x00200000;
	const uint32_t FILE_BUFFER = 0x00201000;
	const uint32_t STREAM_BUFFER = 0x00206000;
	const uint32_t PROBE = 0x00208000;
	const uint32_t BUFFERS_END = 0x00210000;

	const std::string SYSTEM_CNF = "BOOT2 = cdrom0:\\SLUS_000.01;1\r\nVER = 1.00\r\n";

	enum RESULT : uint32_t
	{
		DONE,
		BINDS,
		INIT,
		DISK_READY,
		CONFIG_FOUND,
		CONFIG_SECTOR,
		CONFIG_SIZE,
		CONFIG_READ,
		FILE_FOUND,
		FILE_SECTOR,
		FILE_SIZE,
		FILE_READ,
		MISSING_FOUND,
		MISSING_WORD0,
		MISSING_WORD1,
		STREAM_START,
		STREAM_READ3,
		STREAM_READ1,
		PROBE_RUN,
		PROBE_READ,
	};

	// Sector i of DATA/STREAM.BIN (tests/iop/CdvdDisc.cmake): its 16-byte
	// line 128 times.
	std::string StreamSector(unsigned int index)
	{
		char line[17];
		snprintf(line, sizeof(line), "sector %04u ---\n", index);
		std::string sector;
		for(int i = 0; i < 128; i++)
		{
			sector += line;
		}
		return sector;
	}

	// An EE program reads the disc mounted as cdrom0 through cdvdfsv.
	class CdvdMachineTest : public CMachineProgramTest
	{
	protected:
		CdvdMachineTest()
		    : m_disc(reinterpret_cast<const char*>(g_cdvdDisc), g_cdvdDisc_SIZE)
		{
			InsertDisc(g_cdvdDisc, g_cdvdDisc_SIZE);
		}

		// The reset mounts the disc; the program runs to its end.
		void Run()
		{
			testing::internal::CaptureStdout();
			m_machine->Reset();
			BootProgram("reader.elf", g_discReader, g_discReader_SIZE);
			RunUntilDone();
			m_output = testing::internal::GetCapturedStdout();
			ASSERT_EQ(1U, Result(DONE)) << m_output;
			ASSERT_EQ(CVirtualMachine::RUNNING, m_machine->GetStatus()) << m_output;
		}

		std::string DiscSectors(uint32_t sector, uint32_t count) const
		{
			return m_disc.substr(static_cast<size_t>(sector) * SECTOR_SIZE, count * SECTOR_SIZE);
		}

		std::string m_disc;
	};
}

// The searches give each file's first sector and size in the request; the
// reads bring those sectors over byte for byte, the stream goes on from
// where it was started, and nothing else in the buffers' range changes.
// A read over code the program ran clears the code's compiled block.
TEST_F(CdvdMachineTest, AProgramFindsFilesAndReadsTheirSectors)
{
	Run();
	EXPECT_EQ(0U, Result(BINDS));
	EXPECT_EQ(0xFFU, Result(INIT));
	EXPECT_EQ(2U, Result(DISK_READY));

	EXPECT_EQ(1U, Result(CONFIG_FOUND));
	EXPECT_EQ(SYSTEM_CNF.size(), Result(CONFIG_SIZE));
	uint32_t configSector = Result(CONFIG_SECTOR);
	ASSERT_LT(configSector, m_disc.size() / SECTOR_SIZE);
	EXPECT_EQ(SYSTEM_CNF, DiscSectors(configSector, 1).substr(0, SYSTEM_CNF.size()));
	EXPECT_EQ(0U, Result(CONFIG_READ));

	EXPECT_EQ(1U, Result(FILE_FOUND));
	EXPECT_EQ(200U * SECTOR_SIZE, Result(FILE_SIZE));
	uint32_t fileSector = Result(FILE_SECTOR);
	ASSERT_LE(fileSector + 200, m_disc.size() / SECTOR_SIZE);
	EXPECT_EQ(0U, Result(FILE_READ));

	EXPECT_EQ(0U, Result(MISSING_FOUND));
	EXPECT_EQ(0xEEEEEEEEU, Result(MISSING_WORD0));
	EXPECT_EQ(0xEEEEEEEEU, Result(MISSING_WORD1));

	EXPECT_EQ(1U, Result(STREAM_START));
	EXPECT_EQ(3U, Result(STREAM_READ3));
	EXPECT_EQ(1U, Result(STREAM_READ1));

	// The sector read over code the EE had compiled leaves no block there.
	EXPECT_EQ(1U, Result(PROBE_RUN));
	EXPECT_EQ(0U, Result(PROBE_READ));
	EXPECT_EQ(nullptr, m_machine->GetEeExecutor().FindBlockAt(PROBE));

	// The buffers' range: zero but for what the reads put there.
	std::string expected(BUFFERS_END - BUFFERS, '\0');
	expected.replace(CONFIG_BUFFER - BUFFERS, SECTOR_SIZE, DiscSectors(configSector, 1));
	std::string fileSectors;
	for(unsigned int i = 0; i < 10; i++)
	{
		fileSectors += StreamSector(i);
	}
	ASSERT_EQ(fileSectors, DiscSectors(fileSector, 10));
	expected.replace(FILE_BUFFER - BUFFERS, 10 * SECTOR_SIZE, fileSectors);
	std::string streamSectors = StreamSector(100) + StreamSector(101) + StreamSector(102) + StreamSector(103);
	ASSERT_EQ(streamSectors, DiscSectors(fileSector + 100, 4));
	expected.replace(STREAM_BUFFER - BUFFERS, 4 * SECTOR_SIZE, streamSectors);
	ASSERT_EQ(StreamSector(199), DiscSectors(fileSector + 199, 1));
	expected.replace(PROBE - BUFFERS, SECTOR_SIZE, StreamSector(199));
	std::string actual(reinterpret_cast<const char*>(m_machine->GetRam() + BUFFERS), BUFFERS_END - BUFFERS);
	for(uint32_t offset = 0; offset < expected.size(); offset += SECTOR_SIZE)
	{
		ASSERT_EQ(expected.substr(offset, SECTOR_SIZE), actual.substr(offset, SECTOR_SIZE))
		    << std::hex << BUFFERS + offset;
	}
}
