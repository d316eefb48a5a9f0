#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>
#include "mips/MIPSCpu.h"
#include "ps2/ee/DMAC.h"
#include "ps2/ipu/IPU.h"
#include "ps2/ipu/IdctIeee1180.h"
#include "tests/ps2/ipu/IpuDmaRegisters.h"

using namespace IpuTestSupport;

namespace
{
	enum : uint32_t
	{
		INPUT_ADDRESS = 0x00100000,
		OUTPUT_ADDRESS = 0x00200000,
	};

	// The unit as the machine wires it: channel 4 feeds it from EE RAM,
	// its output goes to channel 3.
	class IPUTest : public testing::Test
	{
	protected:
		IPUTest()
		    : ram(CDMAC::EE_RAM_SIZE, 0)
		    , spr(CDMAC::SPR_SIZE, 0)
		    , ee(std::make_unique<CMIPSCpu>())
		    , dmac(ram.data(), spr.data(), *ee)
		    , ipu(std::make_unique<CIPU>())
		{
			dmac.GetChannel(4).receiver = [this](uint32_t address, uint32_t count, uint32_t, bool tag)
			{ return ipu->ReceiveDma(address, count, tag, ram.data()); };
			ipu->SetOutputSink([this](const void* data, uint32_t count) { return dmac.ReceiveFromIpu(data, count); });
		}

		// Channel 4 in normal mode from INPUT_ADDRESS.
		void Feed(const std::vector<uint8_t>& bytes)
		{
			std::vector<uint8_t> padded(bytes);
			padded.resize((padded.size() + 15) & ~size_t(15), 0);
			memcpy(ram.data() + INPUT_ADDRESS, padded.data(), padded.size());
			dmac.SetRegister(D4_MADR, INPUT_ADDRESS);
			dmac.SetRegister(D4_QWC, static_cast<uint32_t>(padded.size() / 16));
			dmac.SetRegister(D4_CHCR, 0x100);
		}

		void ExpectOutput(uint32_t quadwords)
		{
			dmac.SetRegister(D3_MADR, OUTPUT_ADDRESS);
			dmac.SetRegister(D3_QWC, quadwords);
			dmac.SetRegister(D3_CHCR, 0x100);
		}

		// The emulation loop's part: channel 4 resumes until the unit is idle.
		bool WaitIdle()
		{
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while(ipu->GetRegister(CIPU::IPU_CTRL) & CIPU::CTRL_BUSY)
			{
				if(std::chrono::steady_clock::now() > deadline)
				{
					return false;
				}
				dmac.GetChannel(4).Execute();
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
			return true;
		}

		// Channel 4 resumes for a while, as the emulation loop's passes do.
		void Pump(int milliseconds)
		{
			auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
			while(std::chrono::steady_clock::now() < end)
			{
				dmac.GetChannel(4).Execute();
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		}

		void Run(uint32_t command)
		{
			ipu->SetRegister(CIPU::IPU_CMD, command);
			ASSERT_TRUE(WaitIdle());
		}

		uint32_t ReadWord(uint32_t address) const
		{
			uint32_t word = 0;
			memcpy(&word, ram.data() + address, 4);
			return word;
		}

		std::vector<uint8_t> ram;
		std::vector<uint8_t> spr;
		std::unique_ptr<CMIPSCpu> ee;
		CDMAC dmac;
		std::unique_ptr<CIPU> ipu;
	};

	// Zigzag order walked anew: the anti-diagonals of the 8 x 8 block, up
	// and to the right on even ones, down and to the left on odd ones.
	std::vector<int> ZigzagOrder()
	{
		std::vector<int> order;
		for(int diagonal = 0; diagonal < 15; diagonal++)
		{
			for(int step = 0; step <= diagonal; step++)
			{
				int row = (diagonal % 2 == 0) ? diagonal - step : step;
				int column = diagonal - row;
				if(row < 8 && column < 8)
				{
					order.push_back(row * 8 + column);
				}
			}
		}
		return order;
	}

	// ISO/IEC 13818-2's default intra matrix, rows of the block.
	const uint8_t g_defaultIntraRaster[64] = {
	    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
	    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
	    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
	};
}

TEST_F(IPUTest, BclrSetsTheBitPositionOfAnEmptyFifo)
{
	Run(Command(CIPU::CMD_BCLR, 40));
	EXPECT_EQ(0x28u, ipu->GetRegister(CIPU::IPU_BP));
	for(uint32_t i = 0; i < 4; i++)
	{
		ipu->SetRegister(CIPU::IPU_IN_FIFO + i * 4, 0x11111111 * i);
	}
	EXPECT_EQ(0x128u, ipu->GetRegister(CIPU::IPU_BP));
}

TEST_F(IPUTest, ChannelFourFillsTheFifoWithWholeQuadwords)
{
	Feed(std::vector<uint8_t>(20 * 16, 0xAB));
	// 15 of 20 quadwords fit; the channel waits with 5 left.
	EXPECT_EQ(5u, dmac.GetRegister(D4_QWC));
	EXPECT_EQ(INPUT_ADDRESS + 15 * 16, dmac.GetRegister(D4_MADR));
	EXPECT_EQ(0x100u, dmac.GetRegister(D4_CHCR) & 0x100);
	EXPECT_EQ(15u << 8, ipu->GetRegister(CIPU::IPU_BP));
	dmac.GetChannel(4).Execute();
	EXPECT_EQ(5u, dmac.GetRegister(D4_QWC));
	EXPECT_EQ(0u, ipu->ReceiveDma(INPUT_ADDRESS, 1, false, ram.data()));

	// A direct write that does not fit is dropped.
	dmac.SetRegister(D4_CHCR, 0);
	Run(Command(CIPU::CMD_BCLR, 0));
	EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_BP));
	EXPECT_EQ(14u, ipu->ReceiveDma(INPUT_ADDRESS, 14, false, ram.data()));
	for(uint32_t i = 0; i < 4; i++)
	{
		ipu->SetRegister(CIPU::IPU_IN_FIFO + i * 4, 0);
	}
	EXPECT_EQ(15u << 8, ipu->GetRegister(CIPU::IPU_BP));
	ipu->SetRegister(CIPU::IPU_IN_FIFO, 0);
	EXPECT_EQ(15u << 8, ipu->GetRegister(CIPU::IPU_BP));
}

TEST_F(IPUTest, FdecSkipsAndPeeks)
{
	Feed({0x11, 0x22, 0x33, 0x44, 0x55});
	Run(Command(CIPU::CMD_FDEC, 8));
	EXPECT_EQ(0x22334455u, ipu->GetRegister(CIPU::IPU_CMD));
	EXPECT_EQ(0x108u, ipu->GetRegister(CIPU::IPU_BP));
	EXPECT_EQ(0x22334455u, ipu->GetRegister(CIPU::IPU_TOP));
	EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_TOP_HIGH));
}

TEST_F(IPUTest, VdecReportsLengthAndValue)
{
	struct VDEC_CASE
	{
		uint32_t table;
		uint32_t pct;
		uint8_t firstByte;
		uint32_t result;
	};
	const VDEC_CASE cases[] = {
	    // Address increment 011: length 3, increment 2.
	    {0, 0, 0x60, 0x30002},
	    // I-picture type 01: length 2, quant and intra.
	    {1, 1, 0x40, 0x20011},
	    // P-picture type 001: motion forward.
	    {1, 2, 0x20, 0x30008},
	    // Motion code 011: -1.
	    {2, 0, 0x60, 0x3FFFF},
	    // Dual-prime 11: -1.
	    {3, 0, 0xC0, 0x2FFFF},
	};
	for(const VDEC_CASE& vdec : cases)
	{
		SCOPED_TRACE(vdec.result);
		Run(Command(CIPU::CMD_BCLR, 0));
		ipu->SetRegister(CIPU::IPU_CTRL, vdec.pct << CIPU::CTRL_PCT_SHIFT);
		Feed({vdec.firstByte});
		Run(Command(CIPU::CMD_VDEC, vdec.table << 26));
		EXPECT_EQ(vdec.result, ipu->GetRegister(CIPU::IPU_CMD));
	}
}

TEST_F(IPUTest, CscOfGreyWritesGreyWordsThroughChannelThree)
{
	ExpectOutput(64);
	Feed(std::vector<uint8_t>(384, 128));
	Run(Command(CIPU::CMD_CSC, 1));
	for(uint32_t i = 0; i < 256; i++)
	{
		ASSERT_EQ(0x00808080u, ReadWord(OUTPUT_ADDRESS + i * 4)) << i;
	}
	EXPECT_EQ(0u, ReadWord(OUTPUT_ADDRESS - 4));
	EXPECT_EQ(0u, ReadWord(OUTPUT_ADDRESS + 1024));
	EXPECT_EQ(0u, dmac.GetRegister(D3_QWC));
	EXPECT_EQ(0u, dmac.GetRegister(D3_CHCR) & 0x100);
	EXPECT_EQ(0x8u, dmac.GetRegister(CDMAC::D_STAT_ADDRESS) & 0x8);
}

TEST_F(IPUTest, CscConvertsWithTheChromaOfEachQuarter)
{
	// Y ramps along x; Cb high in the left half, Cr high in the top half.
	std::vector<uint8_t> input(384);
	for(uint32_t i = 0; i < 256; i++)
	{
		input[i] = static_cast<uint8_t>((i % 16) * 16);
	}
	for(uint32_t i = 0; i < 64; i++)
	{
		input[256 + i] = ((i % 8) < 4) ? 228 : 128;
		input[320 + i] = ((i / 8) < 4) ? 178 : 128;
	}
	ExpectOutput(64);
	Feed(input);
	Run(Command(CIPU::CMD_CSC, 1));
	// (x, y, R, G, B) by R = Y + 1.402 dCr, G = Y - 0.34414 dCb - 0.71414 dCr, B = Y + 1.772 dCb,
	// clamped and truncated.
	struct PIXEL
	{
		uint32_t x;
		uint32_t y;
		uint32_t r;
		uint32_t g;
		uint32_t b;
	};
	const PIXEL pixels[] = {
	    // Y 0, dCb 100, dCr 50: R 70.1, G -70.1, B 177.2.
	    {0, 0, 70, 0, 177},
	    // Y 240, dCb 0, dCr 50: R 310.1, G 204.293, B 240.
	    {15, 0, 255, 204, 240},
	    // Y 112, dCb 100, dCr 0: R 112, G 77.586, B 289.2.
	    {7, 15, 112, 77, 255},
	    // Y 128, no chroma.
	    {8, 8, 128, 128, 128},
	};
	for(const PIXEL& pixel : pixels)
	{
		uint32_t expected = pixel.r | (pixel.g << 8) | (pixel.b << 16);
		EXPECT_EQ(expected, ReadWord(OUTPUT_ADDRESS + (pixel.y * 16 + pixel.x) * 4)) << pixel.x << ", " << pixel.y;
	}
}

TEST_F(IPUTest, CommandBusySnapshots)
{
	// FDEC on an empty FIFO waits for its 32 bits.
	ipu->SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_FDEC, 0));
	EXPECT_EQ(CIPU::CTRL_BUSY, ipu->GetRegister(CIPU::IPU_CTRL) & CIPU::CTRL_BUSY);
	ipu->GetRegister(CIPU::IPU_CMD);
	// IPU_TOP never waits: while busy it reads 0 and says so.
	EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_TOP));
	EXPECT_EQ(0x80000000u, ipu->GetRegister(CIPU::IPU_TOP_HIGH));
	Feed({0xDE, 0xAD, 0xBE, 0xEF});
	ASSERT_TRUE(WaitIdle());
	// Read while the command ran, the high word still says busy.
	EXPECT_EQ(0x80000000u, ipu->GetRegister(CIPU::IPU_CMD_HIGH));
	EXPECT_EQ(0xDEADBEEFu, ipu->GetRegister(CIPU::IPU_CMD));
	EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_CMD_HIGH));
}

TEST_F(IPUTest, TopReadsTheBitsAvailableWithoutWaiting)
{
	EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_TOP));
	Run(Command(CIPU::CMD_BCLR, 16));
	ipu->SetRegister(CIPU::IPU_IN_FIFO, 0x78563412);
	// 16 bits after the position, zero-padded.
	EXPECT_EQ(0x56780000u, ipu->GetRegister(CIPU::IPU_TOP));
	EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_TOP_HIGH));
}

TEST_F(IPUTest, BdecWithDcResetStartsThePredictorsAtTheirPrecision)
{
	// An intra macroblock: Y0's DC difference +15 (size 4: 110 1111), the
	// other blocks' 0 (luminance 100, chrominance 00), each block ended by 10.
	// 110 1111 10 | 100 10 | 100 10 | 100 10 | 00 10 | 00 10
	const std::vector<uint8_t> bits = {0xDF, 0x4A, 0x52, 0x22, 0x00};
	struct DC_CASE
	{
		uint32_t idp;
		// Y = (reset value + 15) x the precision's multiplier / 8, rounded.
		int16_t luma;
	};
	// IDP 3: (1024 + 15) / 8 = 129.875. IDP 0: (128 + 15) x 8 / 8 = 143.
	const DC_CASE cases[] = {{3, 130}, {0, 143}};
	for(const DC_CASE& dc : cases)
	{
		SCOPED_TRACE(dc.idp);
		Run(Command(CIPU::CMD_BCLR, 0));
		ipu->SetRegister(CIPU::IPU_CTRL, dc.idp << CIPU::CTRL_IDP_SHIFT);
		ExpectOutput(48);
		Feed(bits);
		Run(Command(CIPU::CMD_BDEC, (1 << 27) | (1 << 26) | (1 << 16)));
		std::vector<int16_t> samples(384);
		memcpy(samples.data(), ram.data() + OUTPUT_ADDRESS, 768);
		for(uint32_t i = 0; i < 384; i++)
		{
			// Chroma: the reset value alone (1024 after the multiplier),
			// with mismatch control's 1 in F[63] too small to show.
			ASSERT_EQ((i < 256) ? dc.luma : 128, samples[i]) << i;
		}
		EXPECT_EQ(0u, dmac.GetRegister(D3_QWC));
	}
}

TEST_F(IPUTest, DequantisedBlocks)
{
	// SETIQ: a non-intra matrix of 16s, then the default intra matrix as a
	// stream sends it, in zigzag order.
	std::vector<int> zigzag = ZigzagOrder();
	std::vector<uint8_t> matrices(128, 16);
	for(uint32_t i = 0; i < 64; i++)
	{
		matrices[64 + i] = g_defaultIntraRaster[zigzag[i]];
	}
	Feed(matrices);
	Run(Command(CIPU::CMD_SETIQ, 1 << 27));
	Run(Command(CIPU::CMD_SETIQ, 0));

	struct DEQUANTISE_CASE
	{
		const char* name;
		uint32_t ctrl;
		bool intra;
		uint32_t qsc;
		uint32_t index;
		int16_t coefficient;
		int16_t result;
		// F[63] after mismatch control (it starts at 0).
		int16_t last;
	};
	const uint32_t MP1 = CIPU::CTRL_MP1;
	const uint32_t IDP3 = 3 << CIPU::CTRL_IDP_SHIFT;
	const DEQUANTISE_CASE cases[] = {
	    // ((2 + 1) x 16 x 32) / 32 = 48: MPEG-1 makes it odd, toward zero.
	    {"non-intra MP1", MP1, false, 16, 0, 1, 47, 0},
	    // MPEG-2 keeps 48; the even sum toggles F[63].
	    {"non-intra", 0, false, 16, 0, 1, 48, 1},
	    {"non-intra negative MP1", MP1, false, 16, 0, -1, -47, 0},
	    // Non-linear scale: code 9 is 10. (3 x 16 x 10) / 32 = 15, odd.
	    {"non-linear", CIPU::CTRL_QST, false, 9, 5, 1, 15, 0},
	    // Linear: 18. (3 x 16 x 18) / 32 = 27.
	    {"linear", 0, false, 9, 5, 1, 27, 0},
	    // The intra DC at full precision, sum 1028 even.
	    {"intra DC", IDP3, true, 1, 0, 1028, 1028, 1},
	    // The intra DC is never made odd, MPEG-1 or not: 129 x 8.
	    {"intra DC MP1", MP1, true, 1, 0, 129, 1032, 0},
	    // Alternate scan: index 2 is raster 16, (2, 0), whose weight is 19: (1 x 19 x 16 x 2) / 32.
	    {"alternate scan", CIPU::CTRL_AS, true, 8, 2, 1, 19, 0},
	    // Zigzag: index 2 is raster 8, (1, 0), weight 16.
	    {"zigzag", 0, true, 8, 2, 1, 16, 1},
	    // Saturated.
	    {"saturation", 0, true, 31, 1, 2047, 2047, 0},
	    {"saturation negative", 0, false, 31, 1, -2047, -2048, 1},
	};
	for(const DEQUANTISE_CASE& dequantise : cases)
	{
		SCOPED_TRACE(dequantise.name);
		ipu->SetRegister(CIPU::IPU_CTRL, dequantise.ctrl);
		int16_t block[64] = {};
		block[dequantise.index] = dequantise.coefficient;
		ipu->DequantiseBlock(block, dequantise.intra, dequantise.qsc);
		for(uint32_t i = 0; i < 63; i++)
		{
			EXPECT_EQ((i == dequantise.index) ? dequantise.result : 0, block[i]) << i;
		}
		EXPECT_EQ(dequantise.last, block[63]);
	}
}

TEST_F(IPUTest, InverseScanPlacesEachScanPosition)
{
	std::vector<int> zigzag = ZigzagOrder();
	int16_t block[64];
	for(int16_t i = 0; i < 64; i++)
	{
		block[i] = i;
	}
	ipu->InverseScan(block);
	for(int i = 0; i < 64; i++)
	{
		EXPECT_EQ(i, block[zigzag[i]]);
	}
	// Alternate scan: the first column comes first, then (0, 1), (1, 1), (0, 2).
	ipu->SetRegister(CIPU::IPU_CTRL, CIPU::CTRL_AS);
	for(int16_t i = 0; i < 64; i++)
	{
		block[i] = i;
	}
	ipu->InverseScan(block);
	const int expected[][2] = {{0, 0}, {8, 1}, {16, 2}, {24, 3}, {1, 4}, {9, 5}, {2, 6}, {56, 13}, {63, 63}};
	for(const auto& position : expected)
	{
		EXPECT_EQ(position[1], block[position[0]]) << position[0];
	}
}

TEST_F(IPUTest, ResetAbandonsAWaitingCommand)
{
	for(bool throughCtrl : {false, true})
	{
		SCOPED_TRACE(throughCtrl);
		ipu->SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_FDEC, 8));
		ipu->SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_FDEC, 8));
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		if(throughCtrl)
		{
			ipu->SetRegister(CIPU::IPU_CTRL, CIPU::CTRL_RST);
		}
		else
		{
			ipu->Reset();
		}
		EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_CTRL));
		EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_CMD));
		EXPECT_EQ(0u, ipu->GetRegister(CIPU::IPU_BP));
		// Neither the waiting command nor the one queued behind it takes the
		// next program's data.
		Feed({0x12, 0x34, 0x56, 0x78});
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		EXPECT_EQ(0x100u, ipu->GetRegister(CIPU::IPU_BP));
		Run(Command(CIPU::CMD_FDEC, 0));
		EXPECT_EQ(0x12345678u, ipu->GetRegister(CIPU::IPU_CMD));
		Run(Command(CIPU::CMD_BCLR, 0));
	}
}

TEST_F(IPUTest, OutputHeldUntilChannelThreeStartsIsFlushed)
{
	// Two macroblocks, one of them there: the first one's output waits for
	// channel 3 while the command waits for the second's input.
	Feed(std::vector<uint8_t>(384, 128));
	ipu->SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_CSC, 2));
	Pump(50);
	EXPECT_EQ(0u, dmac.GetRegister(D4_QWC));
	EXPECT_EQ(0u, ReadWord(OUTPUT_ADDRESS));
	ExpectOutput(128);
	ipu->RequestFlush();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while(dmac.GetRegister(D3_QWC) != 64 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(64u, dmac.GetRegister(D3_QWC));
	EXPECT_EQ(0x00808080u, ReadWord(OUTPUT_ADDRESS + 1020));
	EXPECT_EQ(CIPU::CTRL_BUSY, ipu->GetRegister(CIPU::IPU_CTRL) & CIPU::CTRL_BUSY);

	// The second macroblock; then, idle, output held after the command
	// reaches a channel started later.
	dmac.SetRegister(D3_CHCR, 0);
	Feed(std::vector<uint8_t>(384, 0x80));
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(64u, dmac.GetRegister(D3_QWC));
	ExpectOutput(64);
	ipu->RequestFlush();
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while(dmac.GetRegister(D3_QWC) != 0 && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(0u, dmac.GetRegister(D3_QWC));
	EXPECT_EQ(0x00808080u, ReadWord(OUTPUT_ADDRESS + 1020));
}

TEST_F(IPUTest, DestroyingTheUnitWhileACommandWaitsReturns)
{
	ipu->SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_CSC, 1));
	ipu->SetRegister(CIPU::IPU_CMD, Command(CIPU::CMD_SETIQ, 0));
	std::this_thread::sleep_for(std::chrono::milliseconds(5));
	auto start = std::chrono::steady_clock::now();
	ipu.reset();
	// Not a timing assertion: a hang would never get here.
	SUCCEED() << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(IPUTest, ChannelFourWrapsAtTheEndOfRam)
{
	// The last quadword of the 32 MiB, then the first.
	for(uint32_t i = 0; i < 16; i++)
	{
		ram[CDMAC::EE_RAM_SIZE - 16 + i] = static_cast<uint8_t>(0xA0 + i);
		ram[i] = static_cast<uint8_t>(0xB0 + i);
	}
	EXPECT_EQ(2u, ipu->ReceiveDma(CDMAC::EE_RAM_SIZE - 16, 2, false, ram.data()));
	Run(Command(CIPU::CMD_FDEC, 0));
	EXPECT_EQ(0xA0A1A2A3u, ipu->GetRegister(CIPU::IPU_CMD));
	// 3 x 32 + 32 bits on: the first bytes of RAM.
	for(int i = 0; i < 3; i++)
	{
		Run(Command(CIPU::CMD_FDEC, 32));
	}
	EXPECT_EQ(0xACADAEAFu, ipu->GetRegister(CIPU::IPU_CMD));
	Run(Command(CIPU::CMD_FDEC, 32));
	EXPECT_EQ(0xB0B1B2B3u, ipu->GetRegister(CIPU::IPU_CMD));
}
