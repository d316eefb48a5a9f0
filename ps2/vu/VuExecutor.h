#pragma once

#include <cstdint>
#include <memory>
#include "mips/MipsExecutor.h"

// The block cache of a vector unit: micro programs are cut into blocks that
// end after the pair following the E bit and after each branch's delay
// pair, and run until the end flag (the context's hasException) stops them.
class CVuExecutor : public CMipsExecutor
{
public:
	enum : uint32_t
	{
		MICRO_MEMORY_END = 0x4000,
	};

	explicit CVuExecutor(CMIPSCpu& context);

protected:
	std::unique_ptr<CBasicBlock> BlockFactory(CMIPSCpu& context, uint32_t begin, uint32_t end) override;
	void PartitionFunction(uint32_t start) override;
};
