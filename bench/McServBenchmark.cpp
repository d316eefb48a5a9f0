#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "iop/modules/McServ.h"
#include "iop/modules/SifMan.h"

#include <unistd.h>

namespace
{
	const uint32_t EE_RAM_SIZE = 0x2000000;
	const uint32_t REQUEST = 0x00100000;
	const uint32_t BUFFER = 0x00200000;

	// Keeps the one server it is given.
	class CServerSifMan : public Iop::CSifManNull
	{
	public:
		void RegisterModule(uint32_t, CSifModule* module) override
		{
			server = module;
		}
		CSifModule* server = nullptr;
	};

	// mcserv's Write or Read requests of range(0) bytes on a save file in a
	// temporary card folder, answered by the server as the SIF would call
	// it (no EE program): the host side of a card transfer, in bytes per
	// host second.
	void RunTransfers(benchmark::State& state, bool write)
	{
		std::filesystem::path folder =
		    std::filesystem::temp_directory_path() / ("tarvex_mcserv_bench_" + std::to_string(getpid()));
		std::filesystem::create_directories(folder / "SAVE");
		{
			Framework::CConfig config(folder / "Config.xml");
			config.DeclareStringPreference("ps2.mc0.directory", Framework::PathToUtf8(folder).c_str());
			CServerSifMan sifMan;
			Iop::CMcServ mcServ(sifMan, &config);
			std::vector<uint8_t> ram(EE_RAM_SIZE, 0x5A);
			uint32_t ret[4] = {};
			auto call = [&](uint32_t method, std::vector<uint32_t> words, const char* path = nullptr)
			{
				memset(ram.data() + REQUEST, 0, 0x80);
				memcpy(ram.data() + REQUEST, words.data(), words.size() * 4);
				if(path != nullptr)
				{
					memcpy(ram.data() + REQUEST + 20, path, strlen(path) + 1);
				}
				sifMan.server->Invoke(method, reinterpret_cast<uint32_t*>(ram.data() + REQUEST), 0x80, ret, sizeof(ret),
				                      ram.data());
				return static_cast<int32_t>(ret[0]);
			};
			auto size = static_cast<uint32_t>(state.range(0));
			const uint32_t fileSize = 4 * 1024 * 1024;
			if(call(Iop::CMcServ::METHOD_OPEN, {0, 0, Iop::CMcServ::OPEN_CREATE}, "/SAVE/DATA") != 1)
			{
				state.SkipWithError("no save file");
				return;
			}
			for(uint32_t written = 0; written < fileSize; written += size)
			{
				call(Iop::CMcServ::METHOD_WRITE, {1, 0, 0, size, 0, 0, BUFFER});
			}
			// "wb" can't be read: the loop runs on the file opened again for both.
			call(Iop::CMcServ::METHOD_CLOSE, {1});
			auto handle = static_cast<uint32_t>(
			    call(Iop::CMcServ::METHOD_OPEN, {0, 0, Iop::CMcServ::OPEN_READ_WRITE}, "/SAVE/DATA"));
			uint32_t position = 0;
			for(auto _ : state)
			{
				if(position + size > fileSize)
				{
					call(Iop::CMcServ::METHOD_SEEK, {handle, 0, 0, 0, 0, 0});
					position = 0;
				}
				int32_t result = call(write ? Iop::CMcServ::METHOD_WRITE : Iop::CMcServ::METHOD_READ,
				                      {handle, 0, 0, size, 0, 0, BUFFER, 0});
				if(result != static_cast<int32_t>(size))
				{
					state.SkipWithError("short transfer");
					break;
				}
				position += size;
			}
			state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
		}
		std::error_code error;
		std::filesystem::remove_all(folder, error);
	}

	void BM_McServWrite(benchmark::State& state)
	{
		RunTransfers(state, true);
	}
	void BM_McServRead(benchmark::State& state)
	{
		RunTransfers(state, false);
	}
}

BENCHMARK(BM_McServWrite)->Arg(512)->Arg(16384)->Arg(131072);
BENCHMARK(BM_McServRead)->Arg(512)->Arg(16384)->Arg(131072);
