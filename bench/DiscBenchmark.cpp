#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PtrStream.h"
#include "framework/StdStream.h"
#include "ps2/disc/ISO9660.h"
#include "ps2/disc/IszImageStream.h"
#include "tests/ps2/disc/IszWriter.h"

namespace
{
	typedef std::vector<uint8_t> Bytes;

	const uint32_t SECTOR = 0x800;
	// 8 MiB of an image, in the 64 KiB blocks compressed images use.
	const uint32_t IMAGE_SIZE = 0x800000;
	const uint32_t BLOCK_SIZE = 0x10000;

	// Text-like bytes, words picked by a fixed sequence: they compress
	// about as well as a game's files do.
	Bytes TextImage()
	{
		static const char* const words[] = {"texture", "model", "sound", "level", "script",       "0x00100000", " ",
		                                    "\n",      "the",   "of",    "data",  "\x01\x02\x03", "\xFF\xFE"};
		Bytes image;
		image.reserve(IMAGE_SIZE);
		uint32_t state = 12345;
		while(image.size() < IMAGE_SIZE)
		{
			state = state * 1103515245 + 12345;
			const char* word = words[(state >> 16) % (sizeof(words) / sizeof(words[0]))];
			image.insert(image.end(), word, word + strlen(word));
			image.push_back(static_cast<uint8_t>(state >> 24));
		}
		image.resize(IMAGE_SIZE);
		return image;
	}

	const Bytes& CompressedImage(IszWriter::MODE mode)
	{
		static std::vector<std::unique_ptr<Bytes>> images(4);
		if(!images[mode])
		{
			images[mode] = std::make_unique<Bytes>(IszWriter::Compress(TextImage(), BLOCK_SIZE, mode));
		}
		return *images[mode];
	}

	// Reads the whole uncompressed image, 64 KiB at a time: decoded
	// megabytes per second.
	void DecodeIsz(benchmark::State& state, IszWriter::MODE mode)
	{
		const Bytes& file = CompressedImage(mode);
		CIszImageStream stream(std::make_unique<Framework::CPtrStream>(file.data(), file.size()));
		std::vector<uint8_t> buffer(0x10000);
		for(auto _ : state)
		{
			stream.Seek(0, Framework::FromStart);
			uint64_t total = 0;
			while(uint64_t count = stream.Read(buffer.data(), buffer.size()))
			{
				total += count;
			}
			if(total != IMAGE_SIZE)
			{
				state.SkipWithError("short image");
			}
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * IMAGE_SIZE);
		state.counters["ratio"] = static_cast<double>(IMAGE_SIZE) / file.size();
	}
	BENCHMARK_CAPTURE(DecodeIsz, zlib, IszWriter::MODE_ZLIB)->Unit(benchmark::kMillisecond);
	BENCHMARK_CAPTURE(DecodeIsz, bzip2, IszWriter::MODE_BZ2)->Unit(benchmark::kMillisecond);

	// A file of a disc image on the host's disk (in its page cache after
	// the first pass), read whole by ISO9660::CFile in reads of the given
	// size: megabytes per second.
	void ReadIsoFile(benchmark::State& state)
	{
		CISO9660 iso(std::make_unique<Framework::CStdStream>(g_readDisc_PATH, "rb"));
		auto file = iso.Open("/DATA/BIG.BIN");
		if(!file)
		{
			state.SkipWithError("no file");
			return;
		}
		const uint64_t size = file->GetLength();
		std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
		for(auto _ : state)
		{
			file->Seek(0, Framework::FromStart);
			uint64_t total = 0;
			while(uint64_t count = file->Read(buffer.data(), buffer.size()))
			{
				total += count;
			}
			if(total != size)
			{
				state.SkipWithError("short file");
			}
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
	}
	BENCHMARK(ReadIsoFile)->Arg(2048)->Arg(65536)->Unit(benchmark::kMillisecond);

	// The same file opened again for every lookup: the cost of a path's
	// search through the path table and its directory.
	void OpenIsoFile(benchmark::State& state)
	{
		CISO9660 iso(std::make_unique<Framework::CStdStream>(g_readDisc_PATH, "rb"));
		for(auto _ : state)
		{
			auto file = iso.Open("/data/big.bin;1");
			benchmark::DoNotOptimize(file.get());
		}
	}
	BENCHMARK(OpenIsoFile)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
