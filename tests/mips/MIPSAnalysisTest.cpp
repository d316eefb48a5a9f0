#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "framework/ELF.h"
#include "g_sampleElf.h"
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

	struct SCAN_CASE
	{
		const char* name;
		std::vector<uint32_t> words; // from 0x1000; the range ends after the last
		std::vector<MIPSSUBROUTINE> expected;
	};

	const uint32_t NOP = 0;
	const uint32_t JR_RA = 0x03E00008;
	const uint32_t J = 0x08000400;
	const uint32_t FRAME_16 = 0x27BDFFF0;
	const uint32_t FRAME_32 = 0x27BDFFE0;
	const uint32_t RELEASE_16 = 0x27BD0010;
	const uint32_t RELEASE_32 = 0x27BD0020;
	const uint32_t SD_RA_28 = 0xFFBF0028;
	const uint32_t SD_RA_8 = 0xFFBF0008;

	// Worked out word by word from the scanning rules.
	const SCAN_CASE g_scanCases[] = {
	    // The frame of 16 finds no release of its own and gives up at the
	    // range's end, having passed the SD RA at 0x1018; the frame of 32
	    // keeps that offset.
	    {"AFrameGivenUpLeavesTheLastSdRaItPassed",
	     {FRAME_16, FRAME_32, NOP, RELEASE_32, JR_RA, NOP, SD_RA_28},
	     {{0x1004, 0x1014, 0x1004, 0x100C, 32, 0x28}}},
	    // A return after a release of another size is passed over; the scan
	    // goes on to the J after the matching release.
	    {"AReleaseOfAnotherSizeIsPassedOver",
	     {FRAME_32, RELEASE_16, JR_RA, NOP, RELEASE_32, J, NOP},
	     {{0x1000, 0x1018, 0x1000, 0x1010, 32, 0}}},
	    // The first return with a release in its delay slot ends the scan
	    // even when the sizes differ: the frame is given up before the
	    // release of 16 at 0x100C. The releases are frames of -32 and -16
	    // themselves, and find no match either.
	    {"AReleaseOfAnotherSizeInADelaySlotEndsTheScan", {FRAME_16, JR_RA, RELEASE_32, RELEASE_16, JR_RA, NOP}, {}},
	    // After a routine the scan resumes behind its delay slot: the frame
	    // inside the first routine is not a candidate; the next one takes
	    // the SD RA of its own scan.
	    {"TheScanResumesBehindTheDelaySlot",
	     {FRAME_16, SD_RA_28, FRAME_32, JR_RA, RELEASE_16, FRAME_32, SD_RA_8, RELEASE_32, JR_RA, NOP},
	     {{0x1000, 0x1010, 0x1000, 0x1010, 16, 0x28}, {0x1014, 0x1024, 0x1014, 0x101C, 32, 0x8}}},
	    // Two frames waiting for releases of different sizes, nested: the
	    // outer one is found first and swallows the inner one.
	    {"NestedFramesOfDifferentSizes",
	     {FRAME_32, FRAME_16, NOP, RELEASE_16, JR_RA, NOP, RELEASE_32, JR_RA, NOP},
	     {{0x1000, 0x1020, 0x1000, 0x1018, 32, 0}}},
	};

	// The scanning rules applied frame by frame, as plainly as they read:
	// the model that the analysis must agree with on every input.
	std::vector<MIPSSUBROUTINE> ScanFrameByFrame(const std::vector<uint32_t>& words, uint32_t base, uint32_t start,
	                                             uint32_t end)
	{
		// Zeros after the words, as in the memory the analysis reads.
		auto read = [&](uint32_t address)
		{
			size_t index = (address - base) / 4;
			return index < words.size() ? words[index] : 0;
		};
		auto isAdjust = [](uint32_t word) { return (word & 0xFFFF0000) == 0x27BD0000; };
		auto immediate = [](uint32_t word) { return static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFF)); };
		std::vector<MIPSSUBROUTINE> found;
		uint32_t ra = 0;
		for(uint32_t a = start & ~3U; a < (end & ~3U);)
		{
			if(!isAdjust(read(a)))
			{
				a += 4;
				continue;
			}
			int32_t size = -immediate(read(a));
			uint32_t next = a + 4;
			for(uint32_t s = a; s < (end & ~3U); s += 4)
			{
				uint32_t word = read(s);
				if((word & 0xFFFF0000) == 0xFFBF0000)
				{
					ra = word & 0xFFFF;
				}
				if(word != 0x03E00008 && (word & 0xFC000000) != 0x08000000)
				{
					continue;
				}
				if(isAdjust(read(s - 4)) && immediate(read(s - 4)) == size)
				{
					found.push_back({a, s + 4, a, s - 4, static_cast<uint32_t>(size), ra});
					next = s + 8;
					break;
				}
				if(isAdjust(read(s + 4)))
				{
					if(immediate(read(s + 4)) == size)
					{
						found.push_back({a, s + 4, a, s + 4, static_cast<uint32_t>(size), ra});
						next = s + 8;
					}
					break;
				}
			}
			a = next;
		}
		return found;
	}

	std::string CountMessage(size_t count, uint32_t start, uint32_t end)
	{
		char message[100];
		snprintf(message, sizeof(message), "CMIPSAnalysis: Found %u subroutines in the range [0x%.8X, 0x%.8X].\r\n",
		         static_cast<unsigned int>(count), start & ~3U, end & ~3U);
		return message;
	}

	// Analyses [start, end) of the words (mapped at base, with a margin of
	// zeros behind them) and checks the printed count and, at every word
	// from base to the margin's end, the subroutine found against the
	// expected ones.
	void ExpectAnalysis(const std::vector<uint32_t>& words, uint32_t base, uint32_t start, uint32_t end,
	                    const std::vector<MIPSSUBROUTINE>& expected)
	{
		std::vector<uint32_t> memory(words);
		memory.resize(words.size() + 4, 0);
		CMIPSCpu cpu;
		cpu.memoryMap->InsertMemoryRegion(CMemoryMap::MAP_INSTRUCTION, base,
		                                  base + static_cast<uint32_t>(memory.size() * 4) - 1,
		                                  reinterpret_cast<uint8_t*>(memory.data()), 0);
		testing::internal::CaptureStdout();
		cpu.analysis->Analyse(start, end);
		fflush(stdout);
		EXPECT_EQ(CountMessage(expected.size(), start, end), testing::internal::GetCapturedStdout());
		for(uint32_t address = base; address < base + memory.size() * 4; address += 4)
		{
			auto holder = std::find_if(expected.begin(), expected.end(),
			                           [address](const MIPSSUBROUTINE& subroutine)
			                           { return subroutine.start <= address && address <= subroutine.end; });
			const MIPSSUBROUTINE* subroutine = cpu.analysis->FindSubroutine(address);
			if(holder == expected.end())
			{
				EXPECT_EQ(nullptr, subroutine) << std::hex << "at " << address;
				continue;
			}
			ASSERT_NE(nullptr, subroutine) << std::hex << "at " << address;
			EXPECT_EQ(holder->start, subroutine->start) << std::hex << "at " << address;
			EXPECT_EQ(holder->end, subroutine->end) << std::hex << "at " << address;
			EXPECT_EQ(holder->stackAllocationAddress, subroutine->stackAllocationAddress)
			    << std::hex << "at " << address;
			EXPECT_EQ(holder->stackReleaseAddress, subroutine->stackReleaseAddress) << std::hex << "at " << address;
			EXPECT_EQ(holder->stackSize, subroutine->stackSize) << std::hex << "at " << address;
			EXPECT_EQ(holder->returnAddressOffset, subroutine->returnAddressOffset) << std::hex << "at " << address;
		}
	}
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

TEST(MIPSAnalysisScanTest, Cases)
{
	for(const SCAN_CASE& scanCase : g_scanCases)
	{
		SCOPED_TRACE(scanCase.name);
		uint32_t end = 0x1000 + static_cast<uint32_t>(scanCase.words.size() * 4);
		ExpectAnalysis(scanCase.words, 0x1000, 0x1000, end, scanCase.expected);
		// The model reads the rules the same way.
		auto modelled = ScanFrameByFrame(scanCase.words, 0x1000, 0x1000, end);
		EXPECT_EQ(scanCase.expected.size(), modelled.size());
	}
}

TEST(MIPSAnalysisScanTest, AgreesWithTheFrameByFrameScanOnRandomCode)
{
	// Frames, releases, returns, SD RA and filler, mixed so that frames are
	// given up, nested, released in delay slots and left by J.
	const uint32_t vocabulary[] = {FRAME_16, FRAME_32,   RELEASE_16, RELEASE_32, 0x27BD8000, 0x27BD7FFF, JR_RA,
	                               J,        0x0BFFFFFF, SD_RA_28,   SD_RA_8,    NOP,        0x24420001, 0xAFBF0010};
	std::mt19937 random(13);
	for(int program = 0; program < 600; program++)
	{
		std::vector<uint32_t> words(16 + random() % 240);
		for(uint32_t& word : words)
		{
			word = vocabulary[random() % std::size(vocabulary)];
		}
		const uint32_t base = 0x20000;
		uint32_t size = static_cast<uint32_t>(words.size() * 4);
		// Bounds off the words at times: both are rounded down.
		uint32_t start = base + (random() % 16) * 4 + random() % 4;
		uint32_t end = base + size - (random() % 16) * 4 - random() % 4;
		SCOPED_TRACE(testing::Message() << "program " << program);
		ExpectAnalysis(words, base, start, end, ScanFrameByFrame(words, base, start, end));
		if(HasFailure())
		{
			break;
		}
	}
}

TEST(MIPSAnalysisScanTest, AgreesWithTheFrameByFrameScanOnTheSampleProgram)
{
	CELF elf(g_sampleElf, static_cast<uint32_t>(g_sampleElf_SIZE));
	// The range that a load analyses: its segments with contents.
	uint32_t lowest = 0xFFFFFFF0;
	uint32_t highest = 0;
	for(unsigned int i = 0; i < elf.GetHeader().e_phnum; i++)
	{
		const ELFPROGRAMHEADER* program = elf.GetProgram(i);
		if(program->p_filesz != 0)
		{
			lowest = std::min(lowest, program->p_vaddr);
			highest = std::max(highest, program->p_vaddr + program->p_filesz);
		}
	}
	ASSERT_LT(lowest, highest);
	std::vector<uint32_t> words((highest - lowest + 3) / 4, 0);
	for(unsigned int i = 0; i < elf.GetHeader().e_phnum; i++)
	{
		const ELFPROGRAMHEADER* program = elf.GetProgram(i);
		if(program->p_filesz != 0)
		{
			memcpy(reinterpret_cast<uint8_t*>(words.data()) + (program->p_vaddr - lowest),
			       elf.GetImage() + program->p_offset, program->p_filesz);
		}
	}
	ExpectAnalysis(words, lowest, lowest, highest & ~3U, ScanFrameByFrame(words, lowest, lowest, highest & ~3U));
}
