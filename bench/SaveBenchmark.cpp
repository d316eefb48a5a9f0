/*
 * Times the export of a 1 MiB save to a PSU image in memory, and the import of such an image onto
 * a card folder. Both build the save in a temporary directory before the timed loop, and the
 * import makes its image once and replays it in each pass. Rates use real time, since waiting on
 * files doesn't show in CPU time.
 */
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "tests/TestSupport.h"
#include "ui_win32/saves/SaveExporter.h"
#include "ui_win32/saves/SaveImporter.h"

namespace
{
	const size_t SAVE_SIZE = 1024 * 1024;

	// A 1 MiB save: its icon.sys and a data file filling the rest.
	void MakeSave(const std::filesystem::path& folder)
	{
		std::filesystem::create_directories(folder);
		TestSupport::WriteFile(folder / "icon.sys", "PS2D" + std::string(960, '\0'));
		// The 964 bytes are the 4-byte magic plus 960 zeros of icon.sys, so both files add up to
		// exactly SAVE_SIZE, the figure the byte rates use.
		std::string data(SAVE_SIZE - 964, '\0');
		for(size_t i = 0; i < data.size(); i++)
		{
			data[i] = static_cast<char>(i * 31);
		}
		TestSupport::WriteFile(folder / "DATA", data);
	}
}

static void BM_ExportPsu(benchmark::State& state)
{
	TestSupport::CTempDirectory card;
	MakeSave(card.Path() / "BESLES-00000");
	for(auto _ : state)
	{
		Framework::CMemStream dump;
		CSaveExporter::ExportPSU(dump, card.Path() / "BESLES-00000");
		benchmark::DoNotOptimize(dump.GetSize());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SAVE_SIZE);
}
BENCHMARK(BM_ExportPsu)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every file written replaces its old self through a temporary file pushed
// to the disk, as an import does.
static void BM_ImportPsu(benchmark::State& state)
{
	TestSupport::CTempDirectory source;
	MakeSave(source.Path() / "BESLES-00000");
	Framework::CMemStream dump;
	CSaveExporter::ExportPSU(dump, source.Path() / "BESLES-00000");
	TestSupport::CTempDirectory card;
	for(auto _ : state)
	{
		// A new stream for each pass reads the image from its first byte again.
		Framework::CPtrStream input(dump.GetBuffer(), dump.GetSize());
		// From the second pass on the save already exists, so the callback has to agree to
		// overwriting.
		CSaveImporter::ImportSave(input, card.Path(), [](const std::string&) { return CSaveImporter::OVERWRITE_YES; });
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SAVE_SIZE);
}
BENCHMARK(BM_ImportPsu)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
