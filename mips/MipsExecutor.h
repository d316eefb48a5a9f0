#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include "mips/BasicBlock.h"

class CMIPSCpu;

// The block cache of one CPU context: partitions guest functions into
// blocks, compiles them on first use and runs them.
class CMipsExecutor
{
public:
	explicit CMipsExecutor(CMIPSCpu& context);
	virtual ~CMipsExecutor();

	CMipsExecutor(const CMipsExecutor&) = delete;
	CMipsExecutor& operator=(const CMipsExecutor&) = delete;

	void Clear();
	// Runs whole blocks until the quota is spent, an exception is pending
	// or a breakpoint is due; returns the quota left (may be negative).
	int Execute(int quota);
	bool MustBreak() const;

	CBasicBlock* FindBlockAt(uint32_t address) const;
	CBasicBlock* FindBlockStartingAt(uint32_t address) const;
	void CreateBlock(uint32_t begin, uint32_t end);
	void DeleteBlock(CBasicBlock* block);
	size_t GetBlockCount() const;
	// Drops the blocks whose code lies over [address, address + size) of
	// physical memory (the segment bits dropped), after a host write there.
	// While blocks run (the write came from inside one), the blocks go once
	// the running one has ended, never under it.
	void ClearBlocksInRange(uint32_t address, uint32_t size);

protected:
	virtual std::unique_ptr<CBasicBlock> BlockFactory(CMIPSCpu& context, uint32_t begin, uint32_t end);
	virtual void PartitionFunction(uint32_t address);

	CMIPSCpu& m_context;

private:
	struct EXECUTION
	{
		CMipsExecutor* executor;
		int quota;
	};

	static void ExecuteGuarded(void* param);
	int ExecuteBlocks(int quota);
	void ApplyPendingClears();

	// Blocks are owned by the begin map; the end map may hold several
	// blocks ending at one address while overlapping ranges remain.
	std::map<uint32_t, std::unique_ptr<CBasicBlock>> m_blockByBegin;
	std::multimap<uint32_t, CBasicBlock*> m_blockByEnd;
	// Physical ranges, begin and end (exclusive), waiting for a block's end.
	std::vector<std::pair<uint64_t, uint64_t>> m_pendingClears;
	bool m_running = false;
};
