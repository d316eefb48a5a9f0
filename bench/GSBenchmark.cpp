/*
 * Times two paths into the GS: raw image uploads in four pixel formats to a handler that draws
 * nothing, and a GIF packet of sprites rendered through OpenGL on a virtual display. Both hand
 * work to the GS thread and wait for it inside the timed loop, so the figures cover the processing
 * and not just the queueing. The bulk of the input is built before timing starts.
 */
#include <benchmark/benchmark.h>
#include <GL/glew.h>
#include <memory>
#include <vector>
#include "framework/Config.h"
#include "ps2/ee/GIF.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSH_OpenGLTestBinding.h"
#include "tests/gs/XvfbServer.h"

namespace
{
	typedef CGSHandler::RegisterWrite RegisterWrite;

	// Builds the low half of a GIF tag. nloop must stay below 0x8000, where the end-of-packet flag
	// sits: 10000 with eop set gives 0xA710 in the low 16 bits.
	uint64_t Tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, bool pre = false, uint32_t prim = 0)
	{
		return nloop | (eop ? 0x8000ULL : 0) | (pre ? (1ULL << 46) : 0) | (static_cast<uint64_t>(prim) << 47) |
		       (static_cast<uint64_t>(flg) << 58) | (static_cast<uint64_t>(nreg) << 60);
	}

	void PushQword(std::vector<uint64_t>& packet, uint64_t low, uint64_t high)
	{
		packet.push_back(low);
		packet.push_back(high);
	}

	// A GS handler that only keeps memory.
	class CMemoryOnlyHandler : public CGSHandler
	{
	public:
		~CMemoryOnlyHandler() override
		{
			// Done here, while this class's overrides still exist: the GS thread could otherwise
			// call into a partly destroyed object.
			StopThread();
		}
		void Sync()
		{
			// An empty call queued behind the earlier work; once it has run, that work is
			// finished.
			SendGSCall([]() {}, true);
		}

	protected:
		void OnImageTransfer(uint32_t, uint32_t) override {}
		void OnInitialize() override {}
		void OnRelease() override {}
		void OnFlip() override {}
		void OnUpdateViewport() override {}
	};

	// A 1024 x 1024 transfer of the format per iteration, through the mailbox
	// and the GS thread like the GIF's IMAGE data.
	void HostToLocal(benchmark::State& state, uint32_t psm, uint32_t bits)
	{
		CMemoryOnlyHandler gs;
		const uint32_t size = 1024 * 1024 * bits / 8;
		std::vector<uint8_t> data(size);
		for(uint32_t i = 0; i < size; i++)
		{
			data[i] = static_cast<uint8_t>(i * 13);
		}
		// The buffer width counts in units of 64 pixels, so 16 matches the 1024-pixel transfer.
		uint64_t bitBltBuf = (static_cast<uint64_t>(16) << 48) | (static_cast<uint64_t>(psm) << 56);
		uint64_t trxReg = 1024 | (static_cast<uint64_t>(1024) << 32);
		uint8_t seed = 0;
		for(auto _ : state)
		{
			// New data every time, so that every pixel is a change.
			data[0] = seed++;
			// TRXDIR comes last because writing it starts the transfer with the other three
			// registers' values.
			gs.WriteRegisters(new RegisterWrite[4]{{CGSHandler::GS_REG_BITBLTBUF, bitBltBuf},
			                                       {CGSHandler::GS_REG_TRXPOS, 0},
			                                       {CGSHandler::GS_REG_TRXREG, trxReg},
			                                       {CGSHandler::GS_REG_TRXDIR, 0}},
			                  4);
			gs.SendImageData(data.data(), size);
			gs.Sync();
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
	}

	void BM_HostToLocalPSMCT32(benchmark::State& state)
	{
		HostToLocal(state, CGsPixelFormats::PSMCT32, 32);
	}
	void BM_HostToLocalPSMCT16(benchmark::State& state)
	{
		HostToLocal(state, CGsPixelFormats::PSMCT16, 16);
	}
	void BM_HostToLocalPSMT8(benchmark::State& state)
	{
		HostToLocal(state, CGsPixelFormats::PSMT8, 8);
	}
	void BM_HostToLocalPSMT4(benchmark::State& state)
	{
		HostToLocal(state, CGsPixelFormats::PSMT4, 4);
	}
	// Real time, since the GS thread does much of the work and the calling thread's CPU time would
	// leave it out.
	BENCHMARK(BM_HostToLocalPSMCT32)->Unit(benchmark::kMillisecond)->UseRealTime();
	BENCHMARK(BM_HostToLocalPSMCT16)->Unit(benchmark::kMillisecond)->UseRealTime();
	BENCHMARK(BM_HostToLocalPSMT8)->Unit(benchmark::kMillisecond)->UseRealTime();
	BENCHMARK(BM_HostToLocalPSMT4)->Unit(benchmark::kMillisecond)->UseRealTime();

	// One frame of 10,000 small sprites: a GIF packet parsed, posted to the
	// GS thread and drawn with OpenGL until the GL has finished.
	void BM_GifSpritesToGL(benchmark::State& state)
	{
		// Static because the library may call this function several times per run: one server
		// serves them all.
		static TestSupport::CXvfbServer xvfb;
		static bool hasDisplay = xvfb.Start();
		// The renderer's preferences in a folder of the run's own.
		TestSupport::CTempDirectory folder;
		Framework::CConfig config(folder.Path() / "Config.xml");
		if(!hasDisplay)
		{
			state.SkipWithError("Xvfb could not be started");
			return;
		}
		auto gs = std::make_unique<TestSupport::CGSH_OpenGLTestBinding>(config);
		if(!gs->Start())
		{
			state.SkipWithError("no OpenGL context");
			return;
		}
		gs->WritePrivilegedRegister(CGSHandler::GS_PMODE, 1);
		gs->WritePrivilegedRegister(CGSHandler::GS_DISPLAY1 + 4, 639 | (447 << 12));

		const uint32_t sprites = 10000;
		std::vector<uint64_t> packet;
		// PRIM from the tag; per sprite a colour and two corners.
		PushQword(packet, Tag(sprites, true, CGIF::FLG_PACKED, 3, true, 6), 0x551);
		for(uint32_t i = 0; i < sprites; i++)
		{
			// A row holds 79 sprites, so sprite 79 starts the next one at x 0, y 8; after 55 rows,
			// at sprite 4345, y returns to 0.
			uint32_t x = (i * 8) % 632;
			uint32_t y = ((i * 8) / 632 * 8) % 440;
			PushQword(packet, (i & 0xFF) | (static_cast<uint64_t>(0x40) << 32), 0x80 | (0x80ULL << 32));
			// Coordinates carry four fractional bits, so pixel 8 is sent as 128.
			PushQword(packet, (x * 16) | (static_cast<uint64_t>(y * 16) << 32), 0);
			PushQword(packet, ((x + 6) * 16) | (static_cast<uint64_t>((y + 6) * 16) << 32), 0);
		}
		std::vector<uint8_t> ram(0x2000000);
		std::vector<uint8_t> spr(0x4000);
		CGSHandler* handler = gs.get();
		CGIF gif([handler]() { return handler; }, ram.data(), static_cast<uint32_t>(ram.size()), spr.data(),
		         static_cast<uint32_t>(spr.size()));
		const auto* data = reinterpret_cast<const uint8_t*>(packet.data());
		uint32_t size = static_cast<uint32_t>(packet.size() * 8);
		for(auto _ : state)
		{
			gif.ProcessPacket(data, size, 0, size);
			// The GL context belongs to the GS thread, so the wait for the drawing has to run
			// there.
			gs->RunOnGSThread([]() { glFinish(); });
		}
		state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sprites);
	}
	BENCHMARK(BM_GifSpritesToGL)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_MAIN();
