/*
 * Checks two SPU cores that share one sound RAM, reached through an older and a newer register
 * set, which are two views of the same core state. The older set drives core 0 alone, the newer
 * one both. The fixture builds and resets all four objects for each test; a test then writes
 * through one set and looks at the core, at the RAM or through the other set. Tests that store
 * into sound RAM note the expected bytes in a second buffer, and CheckRam compares the two in
 * full.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "iop/Spu.h"
#include "iop/Spu2.h"
#include "iop/SpuBase.h"

using Iop::CSpu;
using Iop::CSpu2;
using Iop::CSpuBase;

namespace
{
	// Two cores over one sound RAM with both register sets, as the IOP has them.
	class SpuTest : public testing::Test
	{
	protected:
		SpuTest()
		    : m_ram(CSpuBase::RAM_SIZE, 0)
		    , m_core0(m_ram.data())
		    , m_core1(m_ram.data())
		    , m_spu(m_core0)
		    , m_spu2(m_core0, m_core1)
		{
			m_core0.Reset();
			m_core1.Reset();
			m_spu.Reset();
			m_spu2.Reset();
		}

		// The whole of sound RAM against the preset plus the listed changes,
		// so stray stores show up.
		void CheckRam() const
		{
			ASSERT_EQ(m_expected.size(), m_ram.size());
			for(size_t i = 0; i < m_ram.size(); i++)
			{
				// ASSERT stops at the first wrong byte, where EXPECT could report two million.
				ASSERT_EQ(m_expected[i], m_ram[i]) << "at 0x" << std::hex << i;
			}
		}

		// Declared before the cores, which are constructed with its address: members are
		// initialised in declaration order.
		std::vector<uint8_t> m_ram;
		std::vector<uint8_t> m_expected = std::vector<uint8_t>(CSpuBase::RAM_SIZE, 0);
		CSpuBase m_core0;
		CSpuBase m_core1;
		CSpu m_spu;
		CSpu2 m_spu2;
	};
}

TEST_F(SpuTest, DataPortStoresAtBufferAddress)
{
	// The old set counts in units of 8 bytes: 0x1234 x 8 = 0x91A0. Each 16-bit store then goes in
	// low byte first and moves the address by 2.
	m_spu.WriteRegister(CSpu::BUFFER_ADDR, 0x1234);
	EXPECT_EQ(0x91A0u, m_core0.GetTransferAddress());
	m_spu.WriteRegister(CSpu::SPU_DATA, 0xBEEF);
	m_spu.WriteRegister(CSpu::SPU_DATA, 0x1357);
	EXPECT_EQ(0xEF, m_ram[0x91A0]);
	EXPECT_EQ(0xBE, m_ram[0x91A1]);
	EXPECT_EQ(0x57, m_ram[0x91A2]);
	EXPECT_EQ(0x13, m_ram[0x91A3]);
	m_expected[0x91A0] = 0xEF;
	m_expected[0x91A1] = 0xBE;
	m_expected[0x91A2] = 0x57;
	m_expected[0x91A3] = 0x13;
	CheckRam();
	EXPECT_EQ(0x91A4u, m_core0.GetTransferAddress());
	// 0x91A4 / 8 rounds down to 0x1234, so the two stores don't show in the register yet.
	EXPECT_EQ(0x1234u, m_spu.ReadRegister(CSpu::BUFFER_ADDR));
	EXPECT_EQ(0u, m_spu.ReadRegister(CSpu::SPU_DATA));
}

TEST_F(SpuTest, DataPortWrapsAtEndOfSoundRam)
{
	// hi 0xF, lo 0xFFFF: byte address 0x1E0000 + 0x1FFFE, the last word.
	m_spu2.WriteRegister(0x1F9001A8, 0x000F);
	m_spu2.WriteRegister(0x1F9001AA, 0xFFFF);
	EXPECT_EQ(0x1FFFFEu, m_core0.GetTransferAddress());
	EXPECT_EQ(0xFu, m_spu2.ReadRegister(0x1F9001A8));
	// The low half reads 0 although its 0xFFFF has reached the address; of the two, only the high
	// half reads back.
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9001AA));
	m_spu2.WriteRegister(0x1F9001AC, 0xA1B2);
	// Past the last word the address returns to 0, so the next store lands at the start of RAM.
	EXPECT_EQ(0u, m_core0.GetTransferAddress());
	m_spu2.WriteRegister(0x1F9001AC, 0xC3D4);
	EXPECT_EQ(0xB2, m_ram[0x1FFFFE]);
	EXPECT_EQ(0xA1, m_ram[0x1FFFFF]);
	EXPECT_EQ(0xD4, m_ram[0]);
	EXPECT_EQ(0xC3, m_ram[1]);
	m_expected[0x1FFFFE] = 0xB2;
	m_expected[0x1FFFFF] = 0xA1;
	m_expected[0] = 0xD4;
	m_expected[1] = 0xC3;
	CheckRam();
	EXPECT_EQ(2u, m_core0.GetTransferAddress());
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9001AC));
}

TEST_F(SpuTest, TransferAddressIsMaskedToSoundRam)
{
	// 0x1F << 17 = 0x3E0000, of which 0x1E0000 lies in the 2 MiB.
	m_spu2.WriteRegister(0x1F9001A8, 0x001F);
	EXPECT_EQ(0x1E0000u, m_core0.GetTransferAddress());
	EXPECT_EQ(0xFu, m_spu2.ReadRegister(0x1F9001A8));
	// 0xFFFF x 8 = 0x7FFF8 fits as it is.
	m_spu.WriteRegister(CSpu::BUFFER_ADDR, 0xFFFF);
	EXPECT_EQ(0x7FFF8u, m_core0.GetTransferAddress());
	EXPECT_EQ(0xFFFFu, m_spu.ReadRegister(CSpu::BUFFER_ADDR));
}

TEST_F(SpuTest, DmaDropsWhatCrossesTheEnd)
{
	std::vector<uint8_t> data(128);
	for(unsigned int i = 0; i < data.size(); i++)
	{
		data[i] = static_cast<uint8_t>(i + 1);
	}
	// 32 bytes before the end, so the first 64-byte block fits by half.
	m_core0.SetTransferAddress(0x1FFFE0);
	EXPECT_EQ(2u, m_core0.ReceiveDma(data.data(), 64, 2));
	for(unsigned int i = 0; i < 32; i++)
	{
		EXPECT_EQ(i + 1, m_ram[0x1FFFE0 + i]) << i;
		// The block's other 32 bytes are dropped, not wrapped to the start.
		EXPECT_EQ(0, m_ram[i]) << i;
	}
	for(unsigned int i = 0; i < 64; i++)
	{
		// The address moves on by the full block: 0x1FFFE0 + 0x40 wraps to 0x20, where the second
		// block's first byte, 65, lands.
		EXPECT_EQ(65 + i, m_ram[0x20 + i]) << i;
	}
	for(unsigned int i = 0; i < 32; i++)
	{
		m_expected[0x1FFFE0 + i] = static_cast<uint8_t>(i + 1);
	}
	for(unsigned int i = 0; i < 64; i++)
	{
		m_expected[0x20 + i] = static_cast<uint8_t>(65 + i);
	}
	CheckRam();
	EXPECT_EQ(0x60u, m_core0.GetTransferAddress());
}

TEST_F(SpuTest, DmaOfNoBlocksTakesNothing)
{
	uint8_t data[4] = {1, 2, 3, 4};
	m_core0.SetTransferAddress(0x100);
	EXPECT_EQ(0u, m_core0.ReceiveDma(data, 4, 0));
	EXPECT_EQ(0x100u, m_core0.GetTransferAddress());
	CheckRam();
}

TEST_F(SpuTest, AdmaBlocksDmaIntoItsCore)
{
	uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	// Core 1's ADMA is core 0's address with bit 10 set.
	m_spu2.WriteRegister(0x1F9005B0, 1);
	EXPECT_EQ(1u, m_spu2.ReadRegister(0x1F9005B0));
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9001B0));
	EXPECT_TRUE(m_core1.IsDmaBlocked());
	EXPECT_FALSE(m_core0.IsDmaBlocked());

	m_core1.SetTransferAddress(0x200);
	// A blocked core takes 0 blocks and keeps its address, so the sender can offer the same data
	// again later.
	EXPECT_EQ(0u, m_core1.ReceiveDma(data, 4, 2));
	EXPECT_EQ(0x200u, m_core1.GetTransferAddress());
	CheckRam();

	m_core0.SetTransferAddress(0x300);
	EXPECT_EQ(2u, m_core0.ReceiveDma(data, 4, 2));
	EXPECT_EQ(8, m_ram[0x307]);

	m_spu2.WriteRegister(0x1F9005B0, 0);
	EXPECT_FALSE(m_core1.IsDmaBlocked());
	// With the block lifted, the data goes to the 0x200 set earlier: two blocks of 4 bytes end at
	// 0x208.
	EXPECT_EQ(2u, m_core1.ReceiveDma(data, 4, 2));
	EXPECT_EQ(1, m_ram[0x200]);
	EXPECT_EQ(8, m_ram[0x207]);
	EXPECT_EQ(0x208u, m_core1.GetTransferAddress());
	for(unsigned int i = 0; i < 8; i++)
	{
		m_expected[0x300 + i] = data[i];
		m_expected[0x200 + i] = data[i];
	}
	CheckRam();
}

TEST_F(SpuTest, ReverbWorkEnd)
{
	// After a reset the end is 0x80000: (0x7FFFF >> 17) = 3.
	EXPECT_EQ(3u, m_spu2.ReadRegister(0x1F90033C));
	// The register names the last 128 KiB unit in use, so the end lies one unit further: (5 + 1) x
	// 0x20000 = 0xC0000.
	m_spu2.WriteRegister(0x1F90033C, 5);
	EXPECT_EQ(0xC0000u, m_core0.GetReverbWorkEnd());
	EXPECT_EQ(5u, m_spu2.ReadRegister(0x1F90033C));
	// Only the low four bits count: 0x1F is 0xF, end 0x1E0000 + 0x20000.
	m_spu2.WriteRegister(0x1F90073C, 0x1F);
	EXPECT_EQ(0x200000u, m_core1.GetReverbWorkEnd());
	EXPECT_EQ(0xFu, m_spu2.ReadRegister(0x1F90073C));
	EXPECT_EQ(5u, m_spu2.ReadRegister(0x1F90033C));
	m_core0.Reset();
	EXPECT_EQ(3u, m_spu2.ReadRegister(0x1F90033C));
}

TEST_F(SpuTest, ReverbWorkStart)
{
	// The old set counts in 8-byte units, the new one in 16-bit words: 0x100 x 8 = 0x800, which
	// reads as 0x400 in the low half.
	m_spu.WriteRegister(CSpu::REVERB_WORK, 0x100);
	EXPECT_EQ(0x800u, m_core0.GetReverbWorkStart());
	EXPECT_EQ(0u, m_spu.ReadRegister(CSpu::REVERB_WORK));
	EXPECT_EQ(0x400u, m_spu2.ReadRegister(0x1F9002E2));
	m_spu2.WriteRegister(0x1F9002E0, 0x0002);
	m_spu2.WriteRegister(0x1F9002E2, 0x1234);
	// Hi 2 gives 2 << 17 = 0x40000 and lo 0x1234 x 2 = 0x2468. The high half reads 0 afterwards
	// even so.
	EXPECT_EQ(0x42468u, m_core0.GetReverbWorkStart());
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9002E0));
	EXPECT_EQ(0x1234u, m_spu2.ReadRegister(0x1F9002E2));
}

TEST_F(SpuTest, OldVoiceAddressReadsThroughNewSet)
{
	// Voice 2: 0x1F801C00 + 32 + 6 in the old set; 0x1F9001C0 + 24 in the new.
	m_spu.WriteRegister(0x1F801C26, 0x100);
	EXPECT_EQ(0u, m_spu.ReadRegister(0x1F801C26));
	// A start address written through the old set becomes the current address too;
	// NewVoiceStartAddress below shows that the new set leaves the current one alone.
	EXPECT_EQ(0x800u, m_core0.GetVoice(2).address);
	EXPECT_EQ(0x800u, m_core0.GetVoice(2).current);
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9001E0));
	EXPECT_EQ(0x400u, m_spu2.ReadRegister(0x1F9001E2));
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9001D8));
	EXPECT_EQ(0x400u, m_spu2.ReadRegister(0x1F9001DA));
	// Core 1 has voices of its own.
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9005E2));
}

TEST_F(SpuTest, NewVoiceStartAddress)
{
	// Voice 23 at 0x1F9001C0 + 276 = 0x1F9002D4: hi 3, lo 0x8001 = 0x60000 + 0x10002.
	m_spu2.WriteRegister(0x1F9002D4, 3);
	m_spu2.WriteRegister(0x1F9002D6, 0x8001);
	EXPECT_EQ(0x70002u, m_core0.GetVoice(23).address);
	EXPECT_EQ(3u, m_spu2.ReadRegister(0x1F9002D4));
	EXPECT_EQ(0x8001u, m_spu2.ReadRegister(0x1F9002D6));
	// The current address is read-only and + 4 / + 6 hold nothing.
	const uint32_t ignored[] = {0x1F9002D8, 0x1F9002DA, 0x1F9002DC, 0x1F9002DE};
	for(auto address : ignored)
	{
		m_spu2.WriteRegister(address, 0x5555);
		EXPECT_EQ(0u, m_spu2.ReadRegister(address)) << std::hex << address;
	}
	EXPECT_EQ(0u, m_core0.GetVoice(23).current);
}

TEST_F(SpuTest, VoiceFieldsByBothSets)
{
	struct FIELD
	{
		uint32_t oldOffset;
		uint32_t newOffset;
		// A pointer to member, so one row can name the field as well as its offset in both sets.
		uint16_t CSpuBase::VOICE::*field;
	};
	// The old set keeps ADDRESS at + 6, so its ADSR registers sit 2 higher.
	const FIELD fields[] = {
	    {0, 0, &CSpuBase::VOICE::volumeLeft}, {2, 2, &CSpuBase::VOICE::volumeRight}, {4, 4, &CSpuBase::VOICE::pitch},
	    {8, 6, &CSpuBase::VOICE::adsrLevel},  {10, 8, &CSpuBase::VOICE::adsrRate},
	};
	// Every field gets a value of its own, 0x1111 to 0x5555, so two swapped registers can't pass.
	uint16_t value = 0x1111;
	for(const auto& f : fields)
	{
		// Voice 5 of the old set is write-only; the new set reads it back.
		uint32_t address = 0x1F801C00 + 16 * 5 + f.oldOffset;
		m_spu.WriteRegister(address, value);
		EXPECT_EQ(0u, m_spu.ReadRegister(address)) << f.oldOffset;
		EXPECT_EQ(value, m_core0.GetVoice(5).*f.field) << f.oldOffset;
		EXPECT_EQ(value, m_spu2.ReadRegister(0x1F900050 + f.newOffset)) << f.newOffset;
		value += 0x1111;
	}
	value = 0x0101;
	for(const auto& f : fields)
	{
		// Voice 23 of core 1: 0x1F900400 + 16 x 23.
		uint32_t address = 0x1F900570 + f.newOffset;
		m_spu2.WriteRegister(address, value);
		EXPECT_EQ(value, m_spu2.ReadRegister(address)) << f.newOffset;
		EXPECT_EQ(value, m_core1.GetVoice(23).*f.field) << f.newOffset;
		EXPECT_EQ(0u, m_core0.GetVoice(23).*f.field) << f.newOffset;
		value += 0x0101;
	}
	m_spu2.WriteRegister(0x1F90057A, 0x9999);
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F90057A));
}

TEST_F(SpuTest, OldSetRegisters)
{
	m_spu.WriteRegister(CSpu::REVERB_0, 0xABCD);
	m_spu.WriteRegister(CSpu::REVERB_1, 0x0012);
	// REVERB_1 supplies the upper 16 bits: 0x0012 << 16 | 0xABCD.
	EXPECT_EQ(0x0012ABCDu, m_core0.GetReverbOn());
	EXPECT_EQ(0xABCDu, m_spu.ReadRegister(CSpu::REVERB_0));
	EXPECT_EQ(0x0012u, m_spu.ReadRegister(CSpu::REVERB_1));
	// The register is 16 bits wide, so 0x1C030 is stored as 0xC030, and the new set sees the same
	// control value.
	m_spu.WriteRegister(CSpu::SPU_CTRL0, 0x1C030);
	EXPECT_EQ(0xC030u, m_spu.ReadRegister(CSpu::SPU_CTRL0));
	EXPECT_EQ(0xC030u, m_spu2.ReadRegister(0x1F90019A));
	m_spu.WriteRegister(CSpu::SPU_STATUS0, 0x0400);
	EXPECT_EQ(0x0400u, m_spu.ReadRegister(CSpu::SPU_STATUS0));
	// Registers without a stored value: MAIN_VOL_LEFT, VOICE_ON_0,
	// CHANNEL_ON_0, IRQ_ADDR, SPU_STATUS1, CD_VOL_LEFT, a reverb parameter,
	// a voice's ADSR_VOLUME and REPEAT.
	const uint32_t ignored[] = {0x1F801D80, 0x1F801D88, 0x1F801D9C, 0x1F801DA4, 0x1F801DAE,
	                            0x1F801DB0, 0x1F801DC0, 0x1F801DFE, 0x1F801C0C, 0x1F801C0E};
	for(auto address : ignored)
	{
		m_spu.WriteRegister(address, 0x7777);
		EXPECT_EQ(0u, m_spu.ReadRegister(address)) << std::hex << address;
	}
	EXPECT_EQ(0x0012ABCDu, m_core0.GetReverbOn());
	EXPECT_EQ(0u, m_core0.GetTransferAddress());
	m_spu.Reset();
	EXPECT_EQ(0u, m_spu.ReadRegister(CSpu::SPU_STATUS0));
}

TEST_F(SpuTest, NewSetRegistersAndRouting)
{
	// The low half goes to core 0 and the high half to core 1, so each core ends up with one half
	// set: 0x0081 << 16 = 0x00810000. Through this set the registers read 0, while the old set
	// returns them.
	m_spu2.WriteRegister(0x1F900194, 0x00FF);
	m_spu2.WriteRegister(0x1F900596, 0x0081);
	EXPECT_EQ(0x000000FFu, m_core0.GetReverbOn());
	EXPECT_EQ(0x00810000u, m_core1.GetReverbOn());
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F900194));
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F900596));

	// ATTR of core 1, and addresses no core answers.
	m_spu2.WriteRegister(0x1F90059A, 0x8010);
	EXPECT_EQ(0x8010u, m_core1.GetControl());
	EXPECT_EQ(0u, m_core0.GetControl());
	// Two of these, 0x1F90099A and 0x1F90F19A, match the control register's offset 0x19A in their
	// low ten bits, so decoding too few bits would change a core's control.
	const uint32_t outside[] = {0x1F90099A, 0x1F9007B0, 0x1F90F19A};
	for(auto address : outside)
	{
		m_spu2.WriteRegister(address, 0x4444);
		EXPECT_EQ(0u, m_spu2.ReadRegister(address)) << std::hex << address;
	}
	EXPECT_EQ(0u, m_core0.GetControl());
	EXPECT_EQ(0x8010u, m_core1.GetControl());

	// Key-on, end flags and reverb parameters hold nothing.
	const uint32_t ignored[] = {0x1F9001A0, 0x1F9001A6, 0x1F900340, 0x1F900342, 0x1F9002E4, 0x1F900774, 0x1F90079C};
	for(auto address : ignored)
	{
		m_spu2.WriteRegister(address, 0x3333);
		EXPECT_EQ(0u, m_spu2.ReadRegister(address)) << std::hex << address;
	}
}

// Bits 4 and 5 of the control are the ones that count: a value other than 0 in them gives status
// 0x80, and 0xFFCF, with all the other bits set, gives 0. Core 1's status stays 0 throughout.
TEST_F(SpuTest, StatusFollowsTransferModeBits)
{
	struct CASE
	{
		uint16_t control;
		uint32_t status;
	};
	const CASE cases[] = {
	    {0x0000, 0}, {0x0010, 0x80}, {0x0020, 0x80}, {0x0030, 0x80}, {0xFFCF, 0},
	};
	for(const auto& c : cases)
	{
		m_spu2.WriteRegister(0x1F90019A, c.control);
		EXPECT_EQ(c.status, m_spu2.ReadRegister(0x1F900344)) << std::hex << c.control;
		EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F900744)) << std::hex << c.control;
	}
}

TEST_F(SpuTest, ResetClearsCoreAndAdma)
{
	// Gives the core something to lose before the reset. The old-set write below puts 0x20 x 8 =
	// 0x100 in both voice 0's start and current address.
	m_spu2.WriteRegister(0x1F9001B0, 2);
	m_spu2.WriteRegister(0x1F90019A, 0x1234);
	m_spu2.WriteRegister(0x1F900194, 0x5678);
	m_spu2.WriteRegister(0x1F9001AA, 0x4000);
	m_spu2.WriteRegister(0x1F9002E2, 0x10);
	m_spu2.WriteRegister(0x1F90033C, 1);
	m_spu2.WriteRegister(0x1F900000, 0x7FFF);
	m_spu.WriteRegister(0x1F801C06, 0x20);
	m_core0.Reset();
	m_spu2.Reset();
	EXPECT_EQ(0u, m_spu2.ReadRegister(0x1F9001B0));
	EXPECT_FALSE(m_core0.IsDmaBlocked());
	EXPECT_EQ(0u, m_core0.GetControl());
	EXPECT_EQ(0u, m_core0.GetReverbOn());
	EXPECT_EQ(0u, m_core0.GetTransferAddress());
	EXPECT_EQ(0u, m_core0.GetReverbWorkStart());
	EXPECT_EQ(0x80000u, m_core0.GetReverbWorkEnd());
	EXPECT_EQ(0u, m_core0.GetVoice(0).volumeLeft);
	EXPECT_EQ(0u, m_core0.GetVoice(0).address);
	EXPECT_EQ(0u, m_core0.GetVoice(0).current);
	EXPECT_EQ("iop_spu2_core_0", m_spu2.GetCore(0).GetName());
	EXPECT_EQ("iop_spu2_core_1", m_spu2.GetCore(1).GetName());
	EXPECT_EQ(1u, m_spu2.GetCore(1).GetIndex());
	// The same object, not a copy: the new set works on the core it was given.
	EXPECT_EQ(&m_core1, &m_spu2.GetCore(1).GetCore());
}
