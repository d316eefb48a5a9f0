#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include "g_sampleElf.h"
#include "g_vuKick.h"
#include "gs/GSHandler.h"
#include "framework/PathUtils.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/os/PS2OS.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSH_OpenGLTestBinding.h"
#include "tests/gs/XvfbServer.h"
#include "tests/ps2/MachineTestSupport.h"

using namespace MachineTestSupport;

namespace
{
	// The whole EE side at once: the sample program booted from its ELF,
	// its packets sent by DMA channel 2 through the GIF to the OpenGL
	// renderer, its frames presented by the flip.
	class SampleProgramTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
#ifndef _WIN32
			setenv("TARVEX_DOCUMENTS", (m_folder.Path() / "Documents").c_str(), 1);
			if(!m_xvfb.Start())
			{
				GTEST_SKIP() << "Xvfb could not be started";
			}
#endif
		}

		// Boots the program from a file in the test's folder on a machine
		// drawing into the test binding (the machine's own store, as the
		// front end passes it) and runs it until its first frame is shown.
		TestSupport::CGSH_OpenGLTestBinding* RunToFirstFrame(CPS2VM& machine, const char* name, const uint8_t* bytes,
		                                                     size_t size)
		{
			TestSupport::CGSH_OpenGLTestBinding* gs = nullptr;
			machine.CreateGSHandler(
			    [&gs]()
			    {
				    gs = new TestSupport::CGSH_OpenGLTestBinding(CAppConfig::GetInstance());
				    return gs;
			    });
			if(gs == nullptr)
			{
				ADD_FAILURE() << "no GS handler";
				return nullptr;
			}
			gs->Sync();

			std::atomic<int> frames(0);
			auto connection = gs->OnNewFrame.connect([&frames]() { frames++; });
			auto path = m_folder.Path() / name;
			WriteBytes(path, bytes, size);
			testing::internal::CaptureStdout();
			machine.GetOs().BootFromFile(Framework::PathToUtf8(path).c_str());
			testing::internal::GetCapturedStdout();
			machine.Resume();
			for(int pass = 0; pass < 20000 && frames == 0; pass++)
			{
				machine.RunPass();
			}
			connection.disconnect();
			EXPECT_EQ(1, frames);
			gs->Sync();
			return (frames == 1) ? gs : nullptr;
		}

		TestSupport::CTempDirectory m_folder;
#ifndef _WIN32
		TestSupport::CXvfbServer m_xvfb;
#endif
	};

	uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
	{
		return r | (g << 8) | (b << 16);
	}
}

TEST_F(SampleProgramTest, DrawsItsFirstFrame)
{
	CCurrentDirectory currentDirectory(m_folder.Path());
	auto machine = MakeMachine();
	auto gs = RunToFirstFrame(*machine, "sample.elf", g_sampleElf, g_sampleElf_SIZE);
	ASSERT_NE(nullptr, gs);

	// 640 x 448 from DISPLAY1. The frame's sprites take the first vertex's
	// colour, doubled: the background (0x10, 0x20, 0x40) and the red sprite
	// at 64-192 (frame 0 has not moved yet).
	EXPECT_EQ(640, gs->viewportWidth);
	EXPECT_EQ(448, gs->viewportHeight);
	EXPECT_EQ(Rgb(0x20, 0x40, 0x80), gs->ReadPixel(10, 10) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0x20, 0x40, 0x80), gs->ReadPixel(630, 440) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0xFF, 0x00, 0x00), gs->ReadPixel(100, 100) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0xFF, 0x00, 0x00), gs->ReadPixel(190, 190) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0x20, 0x40, 0x80), gs->ReadPixel(200, 100) & 0xFFFFFF);
	// The shaded triangle (red, green, blue corners) is a mix at its middle.
	uint32_t middle = gs->ReadPixel(427, 147);
	for(int channel = 0; channel < 3; channel++)
	{
		uint32_t value = (middle >> (8 * channel)) & 0xFF;
		EXPECT_GT(value, 0x40u) << channel;
		EXPECT_LT(value, 0x80u) << channel;
	}
	// The texture went to local memory at block 0x2000: an 8 x 8
	// checkerboard of 2 x 2 squares, yellow at (0, 0), blue at (2, 0).
	uint32_t texels[8 * 8] = {};
	gs->RunOnGSThread([&]() { gs->ReadRectPSMCT32(texels, 0x2000 * 256, 1, 8, 8); });
	EXPECT_EQ(0x8000FFFFu, texels[0]);
	EXPECT_EQ(0x8000FFFFu, texels[1 * 8 + 1]);
	EXPECT_EQ(0x80FF0000u, texels[2]);
	EXPECT_EQ(0x80FF0000u, texels[2 * 8 + 0]);
	EXPECT_EQ(0x8000FFFFu, texels[7 * 8 + 7]);

	machine->DestroyGSHandler();
}

TEST_F(SampleProgramTest, Vu1DrawsThePacketItKicks)
{
	CCurrentDirectory currentDirectory(m_folder.Path());
	auto machine = MakeMachine();
	auto gs = RunToFirstFrame(*machine, "vukick.elf", g_vuKick, g_vuKick_SIZE);
	ASSERT_NE(nullptr, gs);
	EXPECT_EQ(CVirtualMachine::RUNNING, machine->GetStatus());
	EXPECT_FALSE(machine->IsVu1Running());

	// The background from channel 2 (colours doubled, as the sample shows),
	// the red sprite VU1 kicked from (100, 100) to the corner it copied,
	// (200, 200).
	EXPECT_EQ(Rgb(0x20, 0x40, 0x80), gs->ReadPixel(10, 10) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0xFF, 0x00, 0x00), gs->ReadPixel(101, 101) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0xFF, 0x00, 0x00), gs->ReadPixel(150, 150) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0xFF, 0x00, 0x00), gs->ReadPixel(198, 198) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0x20, 0x40, 0x80), gs->ReadPixel(202, 150) & 0xFFFFFF);
	EXPECT_EQ(Rgb(0x20, 0x40, 0x80), gs->ReadPixel(150, 98) & 0xFFFFFF);

	machine->DestroyGSHandler();
}
