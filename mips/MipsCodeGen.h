#pragma once

#include <cstdint>
#include <map>
#include "codegen/CodeGen.h"

// The code generator of MIPS blocks. Constants stored into context words
// are kept in a cache instead of being written: later reads of the word
// fold with them, and the store is only emitted when the cache is flushed,
// at every change of control flow, host call and block exit.
//
// General register 0 reads as zero everywhere: writes aimed at its words
// are dropped, so the seeded zero constants stay valid for the whole block.
class CMipsCodeGen : public CCodeGen
{
public:
	struct CACHEDVALUE
	{
		uint32_t kind = OPERAND_CONSTANT;
		uint32_t value = 0;
		bool dirty = false;
		uint32_t depth = 0;
	};
	typedef std::map<uint32_t, CACHEDVALUE> CacheMap;

	CMipsCodeGen() = default;
	~CMipsCodeGen() override = default;

	// Writes back what the cache holds and appends RET.
	void End();

	void ExitBlock() override;
	void BeginIf(bool sense) override;
	void EndIf() override;
	void BeginIfElse(bool sense) override;
	void Else() override;
	void PushRelative(uint32_t offset) override;
	void PullRelative(uint32_t offset) override;
	void Call(const void* function, uint32_t argCount, bool keepResult) override;
	void ReadMemory(const void* proxy, const void* context, const uint8_t* base, uint32_t limit,
	                unsigned int size) override;
	void WriteMemory(const void* proxy, const void* context, uint8_t* base, uint32_t limit, unsigned int size) override;
	void FpPushWord(uint32_t offset) override;
	void FpPushSingle(uint32_t offset) override;
	void FpPullWordTruncate(uint32_t offset) override;
	void FpPullSingle(uint32_t offset) override;
	void SimdPushRelative(uint32_t offset) override;
	void SimdPushRelativeExpand(uint32_t offset) override;
	void SimdPullRelativeLanes(int32_t offset0, int32_t offset1, int32_t offset2, int32_t offset3) override;
	void SimdPullRelative(uint32_t offset) override;

	// Enters a clean constant (already in the context) at depth 0.
	void SeedConstant(uint32_t offset, uint32_t value);

	const CACHEDVALUE* FindCachedValue(uint32_t offset) const;
	void WriteBackValue(uint32_t offset, const CACHEDVALUE& entry);
	void FlushCachedValue(uint32_t offset);
	void FlushCachedAtDepth(uint32_t depth);
	void FlushAllCached();
	uint32_t GetDepth() const;

	// The words of general register 0 (offsets 16 to 31).
	static bool IsZeroRegisterWord(uint32_t offset);

private:
	void DropCachedValue(uint32_t offset);
	void DiscardTopOperand();

	CacheMap m_cache;
};
