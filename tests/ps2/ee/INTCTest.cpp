#include <gtest/gtest.h>
#include <string>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "ps2/ee/INTC.h"
#include "ps2/ee/Timer.h"
#include "framework/state/RegisterStateFile.h"

TEST(INTCTest, WritingOnesClearsPendingLines)
{
	CINTC intc;
	for(unsigned int line : {1U, 2U, 3U})
	{
		intc.AssertLine(line);
	}
	EXPECT_EQ(0xEU, intc.GetStat());
	intc.WriteStat(0);
	EXPECT_EQ(0xEU, intc.GetStat());
	intc.WriteStat(0x4);
	EXPECT_EQ(0xAU, intc.GetStat());
	intc.WriteStat(0xA);
	EXPECT_EQ(0x0U, intc.GetStat());
	EXPECT_EQ(0x0U, intc.GetMask());
}

TEST(INTCTest, WritingOnesTogglesMaskBits)
{
	CINTC intc;
	intc.WriteMask(0x2);
	EXPECT_EQ(0x2U, intc.GetMask());
	intc.WriteMask(0x2);
	EXPECT_EQ(0x0U, intc.GetMask());
	intc.WriteMask(0xC);
	intc.WriteMask(0x6);
	EXPECT_EQ(0xAU, intc.GetMask());
	EXPECT_EQ(0x0U, intc.GetStat());
}

TEST(INTCTest, InterruptIsPendingWhenAPendingLineIsEnabled)
{
	CINTC intc;
	intc.AssertLine(CINTC::LINE_VBLANK_START);
	EXPECT_FALSE(intc.IsInterruptPending());
	intc.WriteMask(0x8);
	EXPECT_FALSE(intc.IsInterruptPending());
	intc.WriteMask(0x4);
	EXPECT_TRUE(intc.IsInterruptPending());
	intc.Reset();
	EXPECT_EQ(0U, intc.GetStat());
	EXPECT_EQ(0U, intc.GetMask());
	EXPECT_FALSE(intc.IsInterruptPending());
}

TEST(INTCTest, StateMemberHoldsBothRegisters)
{
	CINTC saved;
	saved.AssertLine(CINTC::LINE_DMAC);
	saved.AssertLine(CINTC::LINE_VBLANK_END);
	saved.WriteMask(0x0000080A);
	Framework::CMemStream output;
	{
		Framework::CZipArchiveWriter writer;
		saved.SaveState(writer);
		writer.Write(output);
	}

	Framework::CPtrStream input(output.GetBuffer(), output.GetSize());
	Framework::CZipArchiveReader reader(input);
	{
		auto member = reader.OpenMember("intc/regs.xml");
		std::string text;
		char byte = 0;
		while(member->Read(&byte, 1) == 1)
		{
			text += byte;
		}
		EXPECT_EQ("<RegisterFile>\r\n"
		          "\t<Register Name=\"INTC_MASK\" Value=\"0000080A\" />\r\n"
		          "\t<Register Name=\"INTC_STAT\" Value=\"0000000A\" />\r\n"
		          "</RegisterFile>\r\n",
		          text);
	}
	CINTC loaded;
	loaded.LoadState(reader);
	EXPECT_EQ(0xAU, loaded.GetStat());
	EXPECT_EQ(0x80AU, loaded.GetMask());
	EXPECT_TRUE(loaded.IsInterruptPending());
}

TEST(INTCTest, LoadingAnArchiveWithoutTheMemberFails)
{
	Framework::CMemStream output;
	{
		Framework::CZipArchiveWriter writer;
		writer.AddFile(new CRegisterStateFile("other.xml"));
		writer.Write(output);
	}
	Framework::CPtrStream input(output.GetBuffer(), output.GetSize());
	Framework::CZipArchiveReader reader(input);
	CINTC intc;
	intc.AssertLine(2);
	EXPECT_THROW(intc.LoadState(reader), std::runtime_error);
	EXPECT_EQ(0x4U, intc.GetStat());
}

TEST(TimerTest, RegistersAreClearedAndKept)
{
	CINTC intc;
	CTimer timer(intc);
	timer.Reset();
	for(unsigned int i = 0; i < CTimer::REGISTER_COUNT; i++)
	{
		EXPECT_EQ(0U, timer.GetRegister(i));
	}
	EXPECT_EQ(0U, timer.GetRegister(CTimer::REGISTER_COUNT));
	EXPECT_EQ(0U, intc.GetStat());
}
