/*
 * Measures the code generator twice: how long it takes to compile a block of mixed operations, and
 * how fast such a block runs once compiled. EmitMixedRound supplies the work to both, so the two
 * figures describe the same kind of code. Compilation writes into a memory stream between Begin
 * and End, and the run half wraps the finished bytes in a code buffer that works on a Context
 * through relative offsets.
 */
#include <benchmark/benchmark.h>
#include <cstring>
#include "codegen/CodeBuffer.h"
#include "codegen/CodeGen.h"
#include "framework/MemStream.h"

namespace
{
	// The packed operations use offsets 0x140, 0x150 and 0x160, which fall on 16-byte boundaries
	// only if the structure itself does.
	struct alignas(16) Context
	{
		uint32_t words[256];
	};

	// One round of mixed work: integer, 64-bit, float and packed operations
	// on context words, the way instruction translators issue them.
	// Returns the number of code-generator operations issued.
	unsigned int EmitMixedRound(CCodeGen& gen, uint32_t base)
	{
		unsigned int operations = 0;
		auto op = [&operations](auto&& action)
		{
			action();
			operations++;
		};
		op([&] { gen.PushRelative(base + 0x00); });
		op([&] { gen.PushConstant(0x1234); });
		op([&] { gen.Add(); });
		op([&] { gen.PullRelative(base + 0x04); });
		op([&] { gen.PushRelative(base + 0x08); });
		op([&] { gen.PushRelative(base + 0x0C); });
		op([&] { gen.CommutativeOp(CCodeGen::XorOperation); });
		op([&] { gen.ShlConst(3); });
		op([&] { gen.PullRelative(base + 0x10); });
		op([&] { gen.PushRelative(base + 0x14); });
		op([&] { gen.PushRelative(base + 0x18); });
		op([&] { gen.Cmp(CCodeGen::CONDITION_LESS); });
		op([&] { gen.PullRelative(base + 0x1C); });
		// Each 64-bit operand is pushed low word first, so the sum's high word lies on top and
		// goes to 0x114 before the low one goes to 0x110.
		op([&] { gen.PushRelative(0x100); });
		op([&] { gen.PushRelative(0x104); });
		op([&] { gen.PushRelative(0x108); });
		op([&] { gen.PushRelative(0x10C); });
		op([&] { gen.Add64(); });
		op([&] { gen.PullRelative(0x114); });
		op([&] { gen.PullRelative(0x110); });
		op([&] { gen.FpPushSingle(0x120); });
		op([&] { gen.FpPushSingle(0x124); });
		op([&] { gen.FpMul(); });
		op([&] { gen.FpPullSingle(0x128); });
		op([&] { gen.SimdPushRelative(0x140); });
		op([&] { gen.SimdPushRelative(0x150); });
		op([&] { gen.SimdAddFloat(); });
		op([&] { gen.SimdPullRelative(0x160); });
		return operations;
	}

	void BM_CompileMixedBlock(benchmark::State& state)
	{
		const unsigned int rounds = static_cast<unsigned int>(state.range(0));
		unsigned int operationsPerBlock = 0;
		size_t codeSize = 0;
		for(auto _ : state)
		{
			Framework::CMemStream stream;
			CCodeGen gen;
			gen.Begin(&stream);
			operationsPerBlock = 0;
			for(unsigned int i = 0; i < rounds; i++)
			{
				// Rounds cycle through four sets of integer words: round 5 uses base 0x20, and the
				// highest offset reached is 0x60 + 0x1C = 0x7C, below the fixed operands at 0x100.
				operationsPerBlock += EmitMixedRound(gen, (i % 4) * 0x20);
			}
			gen.End();
			codeSize = stream.GetSize();
			benchmark::DoNotOptimize(stream.GetBuffer());
		}
		state.counters["ops/block"] = operationsPerBlock;
		state.counters["bytes/block"] = static_cast<double>(codeSize);
		// Seconds per operation, printed with an SI prefix ("150n" is 150 ns).
		state.counters["time/op"] = benchmark::Counter(static_cast<double>(operationsPerBlock) * state.iterations(),
		                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(BM_CompileMixedBlock)->Arg(12)->Unit(benchmark::kMicrosecond);

	CCodeBuffer CompileLoopBody(unsigned int rounds, unsigned int& operations)
	{
		Framework::CMemStream stream;
		CCodeGen gen;
		gen.Begin(&stream);
		operations = 0;
		// counter -= 1, then the mixed work
		gen.PushRelative(0x1F0);
		gen.PushConstant(1);
		gen.Sub();
		gen.PullRelative(0x1F0);
		for(unsigned int i = 0; i < rounds; i++)
		{
			// The four counter operations are left out of the count, so one round reports 28 and
			// twelve report 336.
			operations += EmitMixedRound(gen, (i % 4) * 0x20);
		}
		gen.End();
		return CCodeBuffer(stream.GetBuffer(), stream.GetSize());
	}

	// A guest loop runs as a block executed again and again by the runner,
	// the way the block cache runs a loop body.
	void BM_RunGeneratedLoop(benchmark::State& state)
	{
		unsigned int operations = 0;
		CCodeBuffer code = CompileLoopBody(static_cast<unsigned int>(state.range(0)), operations);
		Context context;
		memset(&context, 0, sizeof(context));
		const uint32_t iterations = 10000;
		for(auto _ : state)
		{
			// Word 124 is the counter at 0x1F0, which no mixed round writes, so the block's own
			// decrement brings it to zero after exactly 10000 runs.
			context.words[0x1F0 / 4] = iterations;
			while(context.words[0x1F0 / 4] != 0)
			{
				code.Run(&context);
			}
		}
		state.counters["block runs/s"] =
		    benchmark::Counter(static_cast<double>(iterations) * state.iterations(), benchmark::Counter::kIsRate);
		state.counters["ops/block"] = operations;
	}
	BENCHMARK(BM_RunGeneratedLoop)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
