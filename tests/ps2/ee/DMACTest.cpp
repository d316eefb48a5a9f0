/*
 * Drives a CDMAC through its guest registers and checks what its channels hand to their receivers,
 * what they leave in their registers and which status bits they raise. The fixture gives channel 2
 * a recording receiver; tests that use other channels install their own callbacks or compare bytes
 * in two local memory arrays. A start written to CHCR does its work inside that register write, so
 * MADR, QWC or TADR must be set before it and results can be asserted right after it. A channel
 * that could not finish keeps its start bit and goes on when Execute is called. Save states pass
 * through a zip archive in memory into a second CDMAC.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "mips/MIPSCpu.h"
#include "ps2/ee/DMAC.h"

namespace
{
	// One call of channel 2's receiver, kept whether the receiver accepted it or not. The
	// callback's third argument is not recorded.
	struct RECEIVED
	{
		uint32_t address;
		uint32_t count;
		bool tag;
	};

	class DMACTest : public testing::Test
	{
	protected:
		// The CDMAC gets raw pointers into both arrays and a reference to the CPU, so ram, spr and
		// ee must be declared before dmac, and the vectors must not be resized afterwards.
		DMACTest()
		    : ram(CDMAC::EE_RAM_SIZE, 0)
		    , spr(CDMAC::SPR_SIZE, 0)
		    , ee(std::make_unique<CMIPSCpu>())
		    , dmac(ram.data(), spr.data(), *ee)
		{
			dmac.GetChannel(2).receiver = [this](uint32_t address, uint32_t count, uint32_t, bool tag)
			{
				// Recording comes before the answer, so a refused tag still counts in received.
				received.push_back({address, count, tag});
				// Returning 0 refuses a tag and uses up one refusal; returning count accepts
				// everything. The tag flag is tested first, so data calls never use up a refusal.
				return (tag && refuseTags > 0) ? (refuseTags--, 0u) : count;
			};
		}

		// A DMA tag: count, ID, address.
		void WriteTag(uint32_t address, uint32_t count, uint32_t id, uint32_t target, uint32_t flags = 0)
		{
			// The count sits in the low bits and the ID starts at bit 28, while flags go in
			// unshifted: count 2, ID 7 and flags 0x0ABC0000 give 0x7ABC0002. Only the first 8
			// bytes of the quadword are written.
			uint32_t words[2] = {count | (id << 28) | flags, target};
			memcpy(ram.data() + address, words, 8);
		}

		// Reads channel 2's CHCR by its guest address, as the guest would see it.
		uint32_t Chcr()
		{
			return dmac.GetRegister(0x1000A000);
		}

		std::vector<uint8_t> ram;
		std::vector<uint8_t> spr;
		std::unique_ptr<CMIPSCpu> ee;
		CDMAC dmac;
		std::vector<RECEIVED> received;
		// How many more tag offers the receiver turns down. It has to be set before the channel
		// starts.
		int refuseTags = 0;
	};

	// Turns a thrown std::exception into its message, so one EXPECT_EQ can check both the throw
	// and its text. The fallback text can be compared as well, for calls that must not throw.
	std::string ErrorText(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch(const std::exception& error)
		{
			return error.what();
		}
		return "(no exception)";
	}
}

TEST_F(DMACTest, StatusFlagsClearAndMasksToggle)
{
	dmac.SetRegister(0x1000A010, 0x1000);
	dmac.SetRegister(0x1000A020, 1);
	dmac.SetRegister(0x1000A000, 0x101);
	// Channel 0 has no receiver in this fixture, and a start without one throws, so this must
	// precede the start.
	dmac.GetChannel(0).receiver = [](uint32_t, uint32_t count, uint32_t, bool) { return count; };
	dmac.SetRegister(0x10008020, 1);
	dmac.SetRegister(0x10008000, 0x101);
	// Channel n reports its end in bit n: channels 0 and 2 give 0x1 + 0x4.
	EXPECT_EQ(0x5u, dmac.GetRegister(CDMAC::D_STAT_ADDRESS));
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0x1);
	EXPECT_EQ(0x4u, dmac.GetRegister(CDMAC::D_STAT_ADDRESS));
	// Ones in the high half toggle mask bits, and the zeros in the low half leave flag 2 standing.
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0x10000);
	EXPECT_EQ(0x10004u, dmac.GetRegister(CDMAC::D_STAT_ADDRESS));
	// Flag 2 is up but only channel 0's mask is on. An interrupt needs both for the same channel.
	EXPECT_FALSE(dmac.IsInterruptPending());
	// One write does both jobs: bit 2 clears the flag, and bit 18 switches on the second mask
	// beside bit 16.
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0x40004);
	EXPECT_EQ(0x50000u, dmac.GetRegister(CDMAC::D_STAT_ADDRESS));
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0x10000);
	EXPECT_EQ(0x40000u, dmac.GetRegister(CDMAC::D_STAT_ADDRESS));
	// Ending channel 2 again raises flag 2, which now meets its mask at bit 18.
	dmac.SetRegister(0x1000A000, 0x101);
	EXPECT_TRUE(dmac.IsInterruptPending());
}

TEST_F(DMACTest, NormalTransferAndStall)
{
	dmac.SetRegister(0x1000A010, 0x2000);
	dmac.SetRegister(0x1000A020, 5);
	dmac.SetRegister(0x1000A000, 0x101);
	ASSERT_EQ(1u, received.size());
	EXPECT_EQ(0x2000u, received[0].address);
	EXPECT_EQ(5u, received[0].count);
	EXPECT_EQ(0u, Chcr() & 0x100);
	EXPECT_EQ(0x4u, dmac.GetDStat());

	// A receiver that takes part of the data stalls the channel until run again.
	int calls = 0;
	dmac.GetChannel(0).receiver = [&calls](uint32_t, uint32_t count, uint32_t, bool)
	{
		calls++;
		return count > 2 ? 2u : count;
	};
	dmac.SetRegister(0x10008010, 0x3000);
	dmac.SetRegister(0x10008020, 5);
	dmac.SetRegister(0x10008000, 0x101);
	auto& channel = dmac.GetChannel(0);
	// The start made one call, which took 2 of 5 quadwords: MADR moved by 2 * 16 = 0x20, 3 remain,
	// and the start bit stays set because the transfer is not over.
	EXPECT_EQ(0x100u, channel.CHCR & 0x100);
	EXPECT_EQ(0x3020u, channel.MADR);
	EXPECT_EQ(3u, channel.QWC);
	// The remaining 3 quadwords go as 2 and then 1, which makes three calls in all and moves MADR
	// to 0x3000 + 5 * 16.
	channel.Execute();
	channel.Execute();
	EXPECT_EQ(0u, channel.CHCR & 0x100);
	EXPECT_EQ(3, calls);
	EXPECT_EQ(0x3050u, channel.MADR);
}

TEST_F(DMACTest, ChcrWriteWhileRunningOnlyTakesTheStartBit)
{
	// Taking nothing keeps the channel running, so the CHCR writes below meet an active channel.
	dmac.GetChannel(0).receiver = [](uint32_t, uint32_t, uint32_t, bool) { return 0u; };
	dmac.SetRegister(0x10008020, 4);
	dmac.SetRegister(0x10008000, 0x00000105);
	auto& channel = dmac.GetChannel(0);
	EXPECT_EQ(0x105u, channel.CHCR);
	// This value keeps 0x100 set and flips other bits, which are ignored. The next one lacks
	// 0x100, so it stops the channel but still leaves the low 0x005 alone.
	channel.WriteChcr(0xFFFF01F8);
	EXPECT_EQ(0x105u, channel.CHCR);
	channel.WriteChcr(0xFFFF00F8);
	EXPECT_EQ(0x005u, channel.CHCR);
}

TEST_F(DMACTest, SourceChainEndTag)
{
	WriteTag(0x1000, 2, 7, 0, 0x0ABC0000);
	dmac.SetRegister(0x1000A030, 0x1000);
	dmac.SetRegister(0x1000A000, 0x105);
	ASSERT_EQ(1u, received.size());
	// Data of an END tag follows the tag itself, so it starts 16 bytes on.
	EXPECT_EQ(0x1010u, received[0].address);
	EXPECT_EQ(2u, received[0].count);
	EXPECT_FALSE(received[0].tag);
	// The upper half of the tag's first word is copied to the upper half of CHCR: ID 7 with flags
	// 0x0ABC shows up as 0x7ABC.
	EXPECT_EQ(0x7ABC0000u, Chcr() & 0xFFFF0000);
	EXPECT_EQ(0u, Chcr() & 0x100);
	EXPECT_EQ(0x4u, dmac.GetDStat());
}

TEST_F(DMACTest, SourceChainFollowsCntNextCallAndReturn)
{
	// CNT (1 qword) -> NEXT to 0x2000 (1 qword) -> CALL 0x3000 -> REF data -> RET -> END.
	WriteTag(0x1000, 1, 1, 0);
	WriteTag(0x1020, 1, 2, 0x2000);
	// A call with no data returns to the quadword right after its own tag, 0x2010, where the END
	// is placed.
	WriteTag(0x2000, 0, 5, 0x3000);
	// A REF's data lies at its address field, so the next tag follows at once at 0x3010 and not
	// after three quadwords.
	WriteTag(0x3000, 3, 3, 0x5000);
	WriteTag(0x3010, 1, 6, 0);
	WriteTag(0x2010, 0, 7, 0);
	dmac.SetRegister(0x1000A030, 0x1000);
	dmac.SetRegister(0x1000A000, 0x105);
	std::vector<std::pair<uint32_t, uint32_t>> data;
	for(const auto& transfer : received)
	{
		data.emplace_back(transfer.address, transfer.count);
	}
	// The CALL and END tags carry no data and cause no receiver call, so four blocks remain, in
	// the order the chain visits them.
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x1010, 1}, {0x1030, 1}, {0x5000, 3}, {0x3020, 1}}), data);
	EXPECT_EQ(0u, Chcr() & 0x100);
	EXPECT_EQ(0x4u, dmac.GetDStat());
	// The return address stays in ASR0 after the return has used it.
	EXPECT_EQ(0x2010u, dmac.GetChannel(2).ASR0);
}

TEST_F(DMACTest, ChainEndsWithoutReadingAtTadrZero)
{
	// A NEXT tag whose target is 0 finishes the chain, with the normal end status.
	WriteTag(0x1000, 0, 2, 0);
	dmac.SetRegister(0x1000A030, 0x1000);
	// Memory at 0 holds a tag that would send data if it were read.
	WriteTag(0, 4, 1, 0);
	dmac.SetRegister(0x1000A000, 0x105);
	EXPECT_TRUE(received.empty());
	EXPECT_EQ(0u, Chcr() & 0x100);
	EXPECT_EQ(0x4u, dmac.GetDStat());
}

TEST_F(DMACTest, RefusedTagIsOfferedAgain)
{
	WriteTag(0x1000, 1, 7, 0);
	refuseTags = 1;
	dmac.SetRegister(0x1000A030, 0x1000);
	// Bit 0x40, absent from the 0x105 starts elsewhere, makes the channel offer each tag to the
	// receiver before its data.
	dmac.SetRegister(0x1000A000, 0x145);
	ASSERT_EQ(1u, received.size());
	EXPECT_TRUE(received[0].tag);
	EXPECT_EQ(0x1000u, received[0].address);
	// Bit 0x2 marks a tag that was read but not yet accepted. TADR stays on that tag so the next
	// run can find it.
	EXPECT_EQ(0x2u, Chcr() & 0x2);
	EXPECT_EQ(0x1000u, dmac.GetRegister(0x1000A030));
	// This run offers the same tag again, then sends its data from 0x1010. The start bit and the
	// waiting mark both go, hence the mask 0x102.
	dmac.GetChannel(2).Execute();
	ASSERT_EQ(3u, received.size());
	EXPECT_TRUE(received[1].tag);
	EXPECT_EQ(0x1000u, received[1].address);
	EXPECT_EQ(0x1010u, received[2].address);
	EXPECT_EQ(0u, Chcr() & 0x102);
}

TEST_F(DMACTest, UndefinedChainTagsEndTheChannel)
{
	for(uint32_t id : {4u, 6u})
	{
		received.clear();
		// The count is 2, so a channel that went on with such a tag would show up as data in
		// received. ID 6 is a return, and no call came before it.
		WriteTag(0x1000, 2, id, 0x1000);
		dmac.SetRegister(0x1000A030, 0x1000);
		dmac.SetRegister(0x1000A000, 0x105);
		EXPECT_TRUE(received.empty()) << id;
		EXPECT_EQ(0u, Chcr() & 0x100) << id;
	}
	// A third nested call.
	received.clear();
	WriteTag(0x1000, 0, 5, 0x1100);
	WriteTag(0x1100, 0, 5, 0x1200);
	WriteTag(0x1200, 0, 5, 0x1300);
	dmac.SetRegister(0x1000A030, 0x1000);
	dmac.SetRegister(0x1000A000, 0x105);
	EXPECT_EQ(0u, Chcr() & 0x100);
}

TEST_F(DMACTest, ScratchpadAddresses)
{
	// WriteTag reaches only RAM, so this END tag with one quadword is put into the scratchpad by
	// hand.
	uint32_t words[2] = {1 | (7u << 28), 0};
	memcpy(spr.data() + 0x100, words, 8);
	dmac.SetRegister(0x1000A030, 0x80000100);
	dmac.SetRegister(0x1000A000, 0x105);
	ASSERT_EQ(1u, received.size());
	// Bit 31 selects the scratchpad for the tag and is carried over to the address of the data
	// behind it.
	EXPECT_EQ(0x80000110u, received[0].address);

	// Channels 8 and 9 copy between the scratchpad and RAM.
	for(uint32_t i = 0; i < 32; i++)
	{
		spr[0x3FF0 + (i % 16)] = static_cast<uint8_t>(i);
		ram[0x4000 + i] = static_cast<uint8_t>(0xA0 + i);
	}
	// Two quadwords from 0x3FF0 run past the end of the scratchpad, so the second one comes from
	// its start. The two compares below check the halves separately.
	dmac.SetRegister(0x1000D080, 0x3FF0);
	dmac.SetRegister(0x1000D010, 0x100);
	dmac.SetRegister(0x1000D020, 2);
	dmac.SetRegister(0x1000D000, 0x100);
	EXPECT_EQ(0, memcmp(ram.data() + 0x100, spr.data() + 0x3FF0, 16));
	EXPECT_EQ(0, memcmp(ram.data() + 0x110, spr.data(), 16));
	dmac.SetRegister(0x1000D480, 0x10);
	dmac.SetRegister(0x1000D410, 0x4000);
	dmac.SetRegister(0x1000D420, 2);
	dmac.SetRegister(0x1000D400, 0x101);
	EXPECT_EQ(0, memcmp(spr.data() + 0x10, ram.data() + 0x4000, 32));
	// Bit 2 is left from the chain at the top of the test; 8 and 9 come from the two copies.
	EXPECT_EQ(0x4u | (1u << 8) | (1u << 9), dmac.GetDStat());
}

TEST_F(DMACTest, CompletionCondition)
{
	auto condition = [this] { return ee->state.cop0[COP0_CPCOND0]; };
	// Starting from 7 shows that the later 1 was really written.
	ee->state.cop0[COP0_CPCOND0] = 7;
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0);
	EXPECT_EQ(1u, condition());
	// Writing D_PCR alone does not recompute the condition. The D_STAT write of 0 that follows
	// changes no flag or mask but does recompute it, and channel 2 is selected with its flag down,
	// so the result is 0.
	dmac.SetRegister(CDMAC::D_PCR_ADDRESS, 0x4);
	EXPECT_EQ(1u, condition());
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0);
	EXPECT_EQ(0u, condition());
	dmac.SetRegister(0x1000A020, 1);
	dmac.SetRegister(0x1000A000, 0x101);
	// A channel's end recomputes the condition too, without any register write by the guest.
	EXPECT_EQ(1u, condition());
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0x4);
	EXPECT_EQ(0u, condition());
}

TEST_F(DMACTest, SifAndIpuChannels)
{
	uint32_t sif0Bytes = 0, sif1Tadr = 0;
	dmac.receiveSif0 = [&](uint32_t, uint32_t size, uint32_t, bool)
	{
		sif0Bytes = size;
		return 0u;
	};
	dmac.receiveSif1 = [&](uint32_t, uint32_t, uint32_t tadr, bool)
	{
		sif1Tadr = tadr;
		return 0u;
	};
	dmac.SetRegister(0x1000C020, 3);
	dmac.SetRegister(0x1000C000, 0x100);
	// The SIF callback gets its size in bytes, 3 * 16, and not in quadwords.
	EXPECT_EQ(48u, sif0Bytes);
	// Flag 5 is raised although the callback returned 0, unlike a channel receiver, where 0 stalls
	// the transfer.
	EXPECT_EQ(0x20u, dmac.GetDStat());
	dmac.SetRegister(0x1000C430, 0x1234);
	dmac.SetRegister(0x1000C400, 0x100);
	EXPECT_EQ(0x1234u, sif1Tadr);
	// Starting channel 6 adds no flag of its own, and its CHCR reads back as 0.
	EXPECT_EQ(0x20u, dmac.GetDStat());
	EXPECT_EQ(0u, dmac.GetRegister(0x1000C400));

	uint8_t data[48];
	for(unsigned int i = 0; i < sizeof(data); i++)
	{
		data[i] = static_cast<uint8_t>(i + 1);
	}
	// IPU data offered before channel 3 is started is not taken.
	EXPECT_EQ(0u, dmac.ReceiveFromIpu(data, 3));
	dmac.SetRegister(0x1000B010, 0x7000);
	dmac.SetRegister(0x1000B020, 2);
	dmac.SetRegister(0x1000B000, 0x100);
	// Three quadwords are offered but QWC asked for two, so the return value tells the caller how
	// much was used.
	EXPECT_EQ(2u, dmac.ReceiveFromIpu(data, 3));
	EXPECT_EQ(0, memcmp(ram.data() + 0x7000, data, 32));
	EXPECT_EQ(0u, dmac.GetRegister(0x1000B000) & 0x100);
	EXPECT_EQ(0x28u, dmac.GetDStat());

	// A reset clears the channels shared with the IPU and the SIF as well.
	dmac.SetRegister(0x1000B020, 2);
	dmac.SetRegister(0x1000B000, 0x100);
	dmac.Reset();
	// The channel was waiting for two quadwords when the reset came. Taking none now shows that
	// the start was dropped.
	EXPECT_EQ(0u, dmac.ReceiveFromIpu(data, 3));
	EXPECT_EQ(0u, dmac.GetRegister(0x1000B020));
}

// Channel 3 ends on the IPU thread: D_STAT at once, the EE's condition only
// when the emulation thread next looks.
TEST_F(DMACTest, IpuChannelEndLeavesTheConditionToTheEmulationThread)
{
	uint8_t data[16] = {};
	dmac.SetRegister(CDMAC::D_PCR_ADDRESS, 0x8);
	dmac.SetRegister(CDMAC::D_STAT_ADDRESS, 0);
	EXPECT_EQ(0u, ee->state.cop0[COP0_CPCOND0]);
	dmac.SetRegister(0x1000B020, 1);
	dmac.SetRegister(0x1000B000, 0x100);
	EXPECT_EQ(1u, dmac.ReceiveFromIpu(data, 1));
	EXPECT_EQ(0x8u, dmac.GetDStat());
	EXPECT_EQ(0u, ee->state.cop0[COP0_CPCOND0]);
	dmac.UpdateCpCond0AfterIpu();
	EXPECT_EQ(1u, ee->state.cop0[COP0_CPCOND0]);
	// Only once per end: a later D_PCR write alone still changes nothing.
	dmac.SetRegister(CDMAC::D_PCR_ADDRESS, 0x10);
	dmac.UpdateCpCond0AfterIpu();
	EXPECT_EQ(1u, ee->state.cop0[COP0_CPCOND0]);
}

TEST_F(DMACTest, Failures)
{
	dmac.SetRegister(0x10008020, 1);
	EXPECT_EQ("Not implemented.", ErrorText([this] { dmac.SetRegister(0x10008000, 0x101); }));
	// The enable register is written at 0x1000F590 but read at 0x1000F520. Once it is nonzero,
	// starting channel 2 throws.
	dmac.SetRegister(0x1000F590, 1);
	EXPECT_EQ(1u, dmac.GetRegister(0x1000F520));
	EXPECT_EQ("Need to check that case.", ErrorText([this] { dmac.SetRegister(0x1000A000, 0x101); }));
	// Channel 4 just waits while D_ENABLE is set.
	dmac.SetRegister(0x1000B420, 1);
	EXPECT_EQ("(no exception)", ErrorText([this] { dmac.SetRegister(0x1000B400, 0x101); }));
	// QWC holds 16 bits.
	dmac.SetRegister(0x1000A020, 0xFFFFFFFF);
	EXPECT_EQ(0xFFFFu, dmac.GetChannel(2).QWC);
}

TEST_F(DMACTest, StateMembersInOrderAndBack)
{
	dmac.SetRegister(CDMAC::D_PCR_ADDRESS, 0x1234);
	dmac.SetRegister(0x1000A020, 7);
	dmac.GetChannel(9).TADR = 0x4560;
	Framework::CMemStream stream;
	{
		Framework::CZipArchiveWriter writer;
		dmac.SaveState(writer);
		writer.Write(stream);
	}
	// The members in archive order, from their local headers.
	std::vector<std::string> names;
	const uint8_t* bytes = stream.GetBuffer();
	// A local header is a signature inside 30 fixed bytes, with the 16-bit name length at offset
	// 26 and the name right behind them. The bound keeps the fixed part inside the buffer, and
	// memcpy is used since the length may lie at an odd address.
	for(uint32_t i = 0; i + 30 <= stream.GetSize(); i++)
	{
		if(memcmp(bytes + i, "PK\x03\x04", 4) == 0)
		{
			uint16_t nameLength = 0;
			memcpy(&nameLength, bytes + i + 26, 2);
			names.emplace_back(reinterpret_cast<const char*>(bytes + i + 30), nameLength);
		}
	}
	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);
	EXPECT_EQ((std::vector<std::string>{"dmac/regs.xml", "dmac/channel_1.xml", "dmac/channel_2.xml",
	                                    "dmac/channel_4.xml", "dmac/channel_9.xml"}),
	          names);
	// The copy uses the same memory arrays; only the registers come from the archive.
	CDMAC loaded(ram.data(), spr.data(), *ee);
	loaded.LoadState(reader);
	EXPECT_EQ(0x1234u, loaded.GetRegister(CDMAC::D_PCR_ADDRESS));
	EXPECT_EQ(7u, loaded.GetChannel(2).QWC);
	EXPECT_EQ(0x4560u, loaded.GetChannel(9).TADR);
}

TEST_F(DMACTest, LongChainsGoOnInLaterRunsInOrder)
{
	struct CASE
	{
		uint32_t cntTags;
		uint32_t qwc;
		// Data blocks received in all after the start and each later run.
		std::vector<size_t> receivedAfterRun;
	};
	// A start or resume reads up to 16,384 tags, and reads no further tag
	// once 262,144 quadwords went out. Each chain is CNT tags, then END.
	const CASE cases[] = {
	    // 16,384 tags with the END: all in the start.
	    {16383, 1, {16383}},
	    // The END is the 16,385th tag: a run of its own, which sends nothing.
	    {16384, 1, {16384, 16384}},
	    {20000, 1, {16384, 20000}},
	    // 4 x 65,535 = 262,140 quadwords, under the limit: the fifth tag still
	    // goes (327,675); the sixth waits for the next run.
	    {6, 0xFFFF, {5, 6}},
	};
	for(const auto& c : cases)
	{
		// Each case needs this because the one before leaves flag 2 set, and the first run of a
		// split chain expects D_STAT to be 0. The fixture's receiver survives the reset.
		dmac.Reset();
		received.clear();
		const uint32_t first = 0x10000;
		// Each step covers the tag and its data: 32 bytes for 1 quadword, 0x100000 bytes for
		// 0xFFFF.
		const uint32_t stride = 16 * (1 + c.qwc);
		for(uint32_t i = 0; i < c.cntTags; i++)
		{
			WriteTag(first + i * stride, c.qwc, 1, 0);
		}
		WriteTag(first + c.cntTags * stride, 0, 7, 0);
		dmac.SetRegister(0x1000A030, first);
		dmac.SetRegister(0x1000A000, 0x105);
		auto& channel = dmac.GetChannel(2);
		for(size_t run = 0; run < c.receivedAfterRun.size(); run++)
		{
			if(run != 0)
			{
				channel.Execute();
			}
			bool last = (run + 1 == c.receivedAfterRun.size());
			EXPECT_EQ(c.receivedAfterRun[run], received.size()) << c.cntTags << " tags, run " << run;
			EXPECT_EQ(last ? 0u : 0x100u, Chcr() & 0x100) << c.cntTags << " tags, run " << run;
			// Between runs a long chain looks busy to the guest: start bit set, no end flag.
			// IsStoppedAtLimit tells the owner that Execute has to be called again.
			EXPECT_EQ(!last, channel.IsStoppedAtLimit()) << c.cntTags << " tags, run " << run;
			EXPECT_EQ(last ? 0x4u : 0u, dmac.GetDStat()) << c.cntTags << " tags, run " << run;
		}
		// Every tag's data once, whole and in chain order.
		ASSERT_EQ(c.cntTags, received.size());
		for(uint32_t i = 0; i < c.cntTags; i++)
		{
			ASSERT_EQ(first + i * stride + 16, received[i].address) << c.cntTags << " tags, block " << i;
			ASSERT_EQ(c.qwc, received[i].count) << c.cntTags << " tags, block " << i;
			ASSERT_FALSE(received[i].tag);
		}
		EXPECT_EQ(0x70000000u, Chcr() & 0xFFFF0000);
	}
}

TEST_F(DMACTest, EndlessChainStopsAtTheLimitEveryRun)
{
	// NEXT with no data to its own address: 00000020 00100000 as bytes.
	const uint8_t tag[16] = {0x00, 0x00, 0x00, 0x20, 0x00, 0x10};
	// Read as little-endian words, this is 0x20000000 (ID 2, count 0) and address 0x1000. The
	// bytes not listed are zero.
	memcpy(ram.data() + 0x1000, tag, sizeof(tag));
	dmac.SetRegister(0x1000A030, 0x1000);
	dmac.SetRegister(0x1000A000, 0x105);
	auto& channel = dmac.GetChannel(2);
	for(int run = 0; run < 3; run++)
	{
		if(run != 0)
		{
			channel.Execute();
		}
		EXPECT_TRUE(channel.IsStoppedAtLimit()) << run;
		// The tag's upper half 0x2000 is joined to the 0x105 of the start. Nothing else moves from
		// run to run, as the chain always returns to the same tag.
		EXPECT_EQ(0x20000105u, Chcr()) << run;
		EXPECT_EQ(0x1000u, channel.TADR) << run;
		EXPECT_EQ(0u, channel.QWC) << run;
		EXPECT_EQ(0u, dmac.GetDStat()) << run;
	}
	EXPECT_TRUE(received.empty());

	// A state saved meanwhile brings the waiting chain back as it was.
	Framework::CMemStream stream;
	{
		Framework::CZipArchiveWriter writer;
		dmac.SaveState(writer);
		writer.Write(stream);
	}
	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);
	CDMAC loaded(ram.data(), spr.data(), *ee);
	loaded.LoadState(reader);
	EXPECT_TRUE(loaded.GetChannel(2).IsStoppedAtLimit());
	EXPECT_EQ(0x20000105u, loaded.GetChannel(2).CHCR);
	// The waiting is restored per channel, so an idle one does not come back as waiting.
	EXPECT_FALSE(loaded.GetChannel(9).IsStoppedAtLimit());

	// Stopping the channel ends the waiting; starting it again goes round
	// the same tag; a reset clears everything.
	channel.WriteChcr(0);
	EXPECT_EQ(0x20000005u, Chcr());
	// With the start bit gone, Execute does not take up the chain again.
	channel.Execute();
	EXPECT_FALSE(channel.IsStoppedAtLimit());
	// TADR still holds 0x1000, so setting the start bit is enough to enter the loop again.
	dmac.SetRegister(0x1000A000, 0x105);
	EXPECT_TRUE(channel.IsStoppedAtLimit());
	EXPECT_EQ(0x20000105u, Chcr());
	dmac.Reset();
	EXPECT_FALSE(channel.IsStoppedAtLimit());
	EXPECT_EQ(0u, Chcr());
}
