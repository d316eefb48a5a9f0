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

	// Code in the physical range [begin, end] was rewritten from the host:
	// the blocks that overlap it go, whatever segment they ran in. Asked for
	// while blocks run, the deletion waits for the next block boundary, so
	// the running block is never freed under itself.
	void ClearActiveBlocksInRange(uint32_t begin, uint32_t end);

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
	void DeleteBlocksInRange(uint32_t begin, uint32_t end);
	// True when blocks were deleted.
	bool ApplyPendingInvalidations();

	// Blocks are owned by the begin map; the end map may hold several
	// blocks ending at one address while overlapping ranges remain.
	std::map<uint32_t, std::unique_ptr<CBasicBlock>> m_blockByBegin;
	std::multimap<uint32_t, CBasicBlock*> m_blockByEnd;
	bool m_executing = false;
	std::vector<std::pair<uint32_t, uint32_t>> m_pendingInvalidations;
};
