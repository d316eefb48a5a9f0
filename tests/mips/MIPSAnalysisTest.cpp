#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	// Four routines from 0x1000:
	// A: a frame of 32 with SD RA at 16, released before its JR RA;
	// B: a frame of 16 released in the delay slot, without an SD RA of its own;
	// C: a frame of 16 whose delay slot releases 32 (not a match);
	// D: a frame of 64 with SD RA at 48, left by a J.
	const uint32_t g_program[] = {
	    0x27BDFFE0, 0xFFBF0010, 0x00000000, 0xDFBF0010, 0x27BD0020, 0x03E00008, 0x00000000, // A 0x1000
	    0x27BDFFF0, 0x00000000, 0x03E00008, 0x27BD0010,                                     // B 0x101C
	    0x27BDFFF0, 0x03E00008, 0x27BD0020,                                                 // C 0x102C
	    0x27BDFFC0, 0xFFBF0030, 0x27BD0040, 0x08000400, 0x00000000,                         // D 0x1038
	};

	void ExpectSubroutine(const MIPSSUBROUTINE* subroutine, const MIPSSUBROUTINE& expected)
	{
		ASSERT_NE(nullptr, subroutine);
		EXPECT_EQ(expected.start, subroutine->start);
		EXPECT_EQ(expected.end, subroutine->end);
		EXPECT_EQ(expected.stackAllocationAddress, subroutine->stackAllocationAddress);
		EXPECT_EQ(expected.stackReleaseAddress, subroutine->stackReleaseAddress);
		EXPECT_EQ(expected.stackSize, subroutine->stackSize);
		EXPECT_EQ(expected.returnAddressOffset, subroutine->returnAddressOffset);
	}

	class MIPSAnalysisTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			memcpy(memory, g_program, sizeof(g_program));
			cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0x1000, 0x1000 + sizeof(memory) - 1,
			                                  reinterpret_cast<uint8_t*>(memory), 0);
		}

		std::string Analyse(uint32_t start, uint32_t end)
		{
			testing::internal::CaptureStdout();
			cpu.analysis->Analyse(start, end);
			fflush(stdout);
			return testing::internal::GetCapturedStdout();
		}

		CMIPSCpu cpu;
		uint32_t memory[sizeof(g_program) / 4 + 8] = {};
	};
}

TEST_F(MIPSAnalysisTest, FindsFramesAndTheirReleases)
{
	EXPECT_EQ("CMIPSAnalysis: Found 3 subroutines in the range [0x00001000, 0x0000104C].\r\n", Analyse(0x1001, 0x104F));
	ExpectSubroutine(cpu.analysis->FindSubroutine(0x1000), {0x1000, 0x1018, 0x1000, 0x1010, 32, 0x10});
	ExpectSubroutine(cpu.analysis->FindSubroutine(0x1018), {0x1000, 0x1018, 0x1000, 0x1010, 32, 0x10});
	// B takes the return-address offset last seen, in A.
	ExpectSubroutine(cpu.analysis->FindSubroutine(0x1020), {0x101C, 0x1028, 0x101C, 0x1028, 16, 0x10});
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x1030));
	ExpectSubroutine(cpu.analysis->FindSubroutine(0x1048), {0x1038, 0x1048, 0x1038, 0x1040, 64, 0x30});
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x104C));
}

TEST_F(MIPSAnalysisTest, ARoutineEndingAtTheLastWordOfTheRangeStopsTheScan)
{
	// A's JR RA is the last word of the range; the scan continues past the
	// end and must stop there.
	EXPECT_EQ("CMIPSAnalysis: Found 1 subroutines in the range [0x00001000, 0x00001018].\r\n", Analyse(0x1000, 0x1018));
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x1020));
}

TEST_F(MIPSAnalysisTest, TheTopOfTheAddressSpaceDoesNotWrapAround)
{
	CMIPSCpu top;
	uint32_t words[4] = {0x27BDFFF0, 0x27BD0010, 0x03E00008, 0x00000000};
	top.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, 0xFFFFFFF0, 0xFFFFFFFF,
	                                  reinterpret_cast<uint8_t*>(words), 0);
	testing::internal::CaptureStdout();
	top.analysis->Analyse(0xFFFFFFF0, 0xFFFFFFFF);
	fflush(stdout);
	EXPECT_EQ("CMIPSAnalysis: Found 1 subroutines in the range [0xFFFFFFF0, 0xFFFFFFFC].\r\n",
	          testing::internal::GetCapturedStdout());
	ExpectSubroutine(top.analysis->FindSubroutine(0xFFFFFFFC), {0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFF0, 0xFFFFFFF4, 16, 0});
}

TEST_F(MIPSAnalysisTest, SubroutinesAreFoundFromEitherSideOfAPageBoundary)
{
	cpu.analysis->InsertSubroutine(0x1FF0, 0x2010, 0x1FF0, 0x2008, 16, 0);
	cpu.analysis->InsertSubroutine(0x3000, 0x3010, 0x3000, 0x3008, 16, 0);
	EXPECT_EQ(0x1FF0U, cpu.analysis->FindSubroutine(0x1FF8)->start);
	EXPECT_EQ(0x1FF0U, cpu.analysis->FindSubroutine(0x2008)->start);
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x1FEC));
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x2014));
	cpu.analysis->Clear();
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x1FF8));
	EXPECT_EQ(nullptr, cpu.analysis->FindSubroutine(0x3000));
}
