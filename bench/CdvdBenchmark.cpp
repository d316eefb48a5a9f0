#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include "framework/StdStream.h"
#include "iop/bios/IopRam.h"
#include "iop/modules/Cdvdfsv.h"
#include "iop/modules/SifMan.h"
#include "ps2/disc/ISO9660.h"

namespace
{
	const uint32_t SECTOR = 0x800;
	const uint32_t EE_RAM_SIZE = 0x2000000;
	const uint32_t EE_BUFFER = 0x00100000;

	// Keeps the servers cdvdfsv registers, to call them as the EE would.
	class CServerSifMan : public Iop::CSifManNull
	{
	public:
		void RegisterModule(uint32_t serverId, CSifModule* module) override
		{
			if(serverId == Iop::CCdvdfsv::SERVER_NCMD)
			{
				ncmd = module;
			}
		}
		CSifModule* ncmd = nullptr;
	};

	// cdvdfsv over the read benchmarks' disc on the host's disk (in its
	// page cache after the first pass), the EE's request and answer in EE
	// RAM.
	struct CDVD
	{
		CDVD()
		    : iso(std::make_unique<Framework::CStdStream>(g_readDisc_PATH, "rb"))
		    , iopRam(IopRam::SIZE)
		    , eeRam(EE_RAM_SIZE)
		    , cdvdfsv(&sifMan, iopRam.data())
		{
			cdvdfsv.SetIsoImage(&iso);
			ISO9660::CDirectoryRecord record;
			if(iso.GetFileRecord("/DATA/BIG.BIN", record))
			{
				first = record.GetPosition();
				sectors = record.GetDataLength() / SECTOR;
			}
		}

		uint32_t Call(uint32_t method, uint32_t sector, uint32_t count, uint32_t command)
		{
			uint32_t* args = reinterpret_cast<uint32_t*>(eeRam.data() + 0x1000);
			uint32_t* ret = args + 16;
			args[0] = sector;
			args[1] = count;
			args[2] = EE_BUFFER;
			args[3] = command;
			sifMan.ncmd->Invoke(method, args, 16, ret, 16, eeRam.data());
			return ret[0];
		}

		CISO9660 iso;
		std::vector<uint8_t> iopRam;
		std::vector<uint8_t> eeRam;
		CServerSifMan sifMan;
		Iop::CCdvdfsv cdvdfsv;
		uint32_t first = 0;
		uint32_t sectors = 0;
	};

	// Method 1 reads of the given number of sectors through the whole file:
	// megabytes per second into EE RAM.
	void CdvdfsvRead(benchmark::State& state)
	{
		CDVD cdvd;
		const uint32_t count = static_cast<uint32_t>(state.range(0));
		if(cdvd.sectors < count)
		{
			state.SkipWithError("no file");
			return;
		}
		uint32_t reads = cdvd.sectors / count;
		for(auto _ : state)
		{
			for(uint32_t i = 0; i < reads; i++)
			{
				benchmark::DoNotOptimize(cdvd.Call(Iop::CCdvdfsv::NCMD_READ, cdvd.first + i * count, count, 0));
			}
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reads * count * SECTOR);
	}
	BENCHMARK(CdvdfsvRead)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

	// The streaming commands: a start at the file's first sector, then
	// reads of the given count through it.
	void CdvdfsvStream(benchmark::State& state)
	{
		CDVD cdvd;
		const uint32_t count = static_cast<uint32_t>(state.range(0));
		if(cdvd.sectors < count)
		{
			state.SkipWithError("no file");
			return;
		}
		uint32_t reads = cdvd.sectors / count;
		for(auto _ : state)
		{
			cdvd.Call(Iop::CCdvdfsv::NCMD_STREAM, cdvd.first, 0, Iop::CCdvdfsv::STREAM_START);
			for(uint32_t i = 0; i < reads; i++)
			{
				benchmark::DoNotOptimize(cdvd.Call(Iop::CCdvdfsv::NCMD_STREAM, 0, count, Iop::CCdvdfsv::STREAM_READ));
			}
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reads * count * SECTOR);
	}
	BENCHMARK(CdvdfsvStream)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
