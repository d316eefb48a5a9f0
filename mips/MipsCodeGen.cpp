/*
 * Wraps the context accesses of CCodeGen in a cache of constants that are known but perhaps not
 * yet stored. PullRelative enters a constant as dirty, PushRelative hands it back without a load,
 * and the flush methods emit the delayed stores. Each entry carries the If depth it was made at,
 * so its store lands inside the branch it belongs to. Overrides that change control flow, call the
 * host or read the context directly must therefore flush before they call the base version.
 */
#include "mips/MipsCodeGen.h"
#include <stdexcept>

namespace
{
	const uint32_t ZERO_REGISTER_BEGIN = 16;
	const uint32_t ZERO_REGISTER_END = 32;
}

bool CMipsCodeGen::IsZeroRegisterWord(uint32_t offset)
{
	return offset >= ZERO_REGISTER_BEGIN && offset < ZERO_REGISTER_END;
}

uint32_t CMipsCodeGen::GetDepth() const
{
	return m_IfStack.GetCount();
}

// A clean entry outlives every flush, since those pick dirty entries only; it goes when its word
// is written.
void CMipsCodeGen::SeedConstant(uint32_t offset, uint32_t value)
{
	CACHEDVALUE entry;
	entry.kind = OPERAND_CONSTANT;
	entry.value = value;
	entry.dirty = false;
	entry.depth = 0;
	m_cache[offset] = entry;
}

const CMipsCodeGen::CACHEDVALUE* CMipsCodeGen::FindCachedValue(uint32_t offset) const
{
	auto entry = m_cache.find(offset);
	return entry == m_cache.end() ? nullptr : &entry->second;
}

void CMipsCodeGen::WriteBackValue(uint32_t offset, const CACHEDVALUE& entry)
{
	switch(entry.kind)
	{
	case OPERAND_CONSTANT:
		PushConstant(entry.value);
		// The base version emits the store; this class's own PullRelative would put the constant
		// straight back into the cache.
		CCodeGen::PullRelative(offset);
		break;
	case OPERAND_REGISTER:
		// The register stays the cache's: store it without releasing it.
		EmitMovRmReg(ContextAddress(offset), entry.value);
		break;
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

void CMipsCodeGen::FlushCachedValue(uint32_t offset)
{
	auto entry = m_cache.find(offset);
	if(entry == m_cache.end() || !entry->second.dirty)
	{
		return;
	}
	CACHEDVALUE value = entry->second;
	m_cache.erase(entry);
	WriteBackValue(offset, value);
}

void CMipsCodeGen::FlushCachedAtDepth(uint32_t depth)
{
	for(auto entry = m_cache.begin(); entry != m_cache.end();)
	{
		if(entry->second.dirty && entry->second.depth == depth)
		{
			uint32_t offset = entry->first;
			CACHEDVALUE value = entry->second;
			// The entry goes instead of turning clean: after an If, the value holds only on the
			// path that ran this store.
			entry = m_cache.erase(entry);
			WriteBackValue(offset, value);
		}
		else
		{
			++entry;
		}
	}
}

// Entries stay, still dirty. On a block exit the stores emitted here run only on the path that
// leaves, and code generated later for the other path still needs its own.
void CMipsCodeGen::FlushAllCached()
{
	for(const auto& entry : m_cache)
	{
		if(entry.second.dirty)
		{
			WriteBackValue(entry.first, entry.second);
		}
	}
}

void CMipsCodeGen::DropCachedValue(uint32_t offset)
{
	m_cache.erase(offset);
}

void CMipsCodeGen::DiscardTopOperand()
{
	// The kind lies above its value on the shadow stack, so it is pulled first. A register must be
	// offered back here, or it would stay taken with no operand naming it.
	uint32_t kind = m_Shadow.Pull();
	uint32_t value = m_Shadow.Pull();
	if(kind == OPERAND_REGISTER)
	{
		FreeIfUnused(value);
	}
	else if(kind == OPERAND_FP_REGISTER || kind == OPERAND_SIMD_REGISTER)
	{
		FreeXmmIfUnused(static_cast<XMMREGISTER>(value));
	}
}

void CMipsCodeGen::End()
{
	FlushCachedAtDepth(0);
	FlushCachedAtDepth(GetDepth());
	FlushAllCached();
	m_Assembler.WriteByte(0xC3);
}

void CMipsCodeGen::ExitBlock()
{
	FlushCachedAtDepth(GetDepth());
	FlushAllCached();
	CCodeGen::ExitBlock();
}

void CMipsCodeGen::BeginIf(bool sense)
{
	// Flushed ahead of the branch, so the stores run whichever way the condition goes.
	FlushCachedAtDepth(GetDepth());
	CCodeGen::BeginIf(sense);
}

void CMipsCodeGen::EndIf()
{
	// Must precede the base call, while the depth still counts this body and new code still falls
	// inside it.
	FlushCachedAtDepth(GetDepth());
	CCodeGen::EndIf();
}

void CMipsCodeGen::BeginIfElse(bool sense)
{
	FlushCachedAtDepth(GetDepth());
	CCodeGen::BeginIfElse(sense);
}

void CMipsCodeGen::Else()
{
	FlushCachedAtDepth(GetDepth());
	CCodeGen::Else();
}

void CMipsCodeGen::Call(const void* function, uint32_t argCount, bool keepResult)
{
	FlushCachedAtDepth(GetDepth());
	CCodeGen::Call(function, argCount, keepResult);
}

void CMipsCodeGen::ReadMemory(const void* proxy, const void* context, const uint8_t* base, uint32_t limit,
                              unsigned int size)
{
	// The slow path calls the host: the context must be up to date on both.
	FlushCachedAtDepth(GetDepth());
	CCodeGen::ReadMemory(proxy, context, base, limit, size);
}

void CMipsCodeGen::WriteMemory(const void* proxy, const void* context, uint8_t* base, uint32_t limit, unsigned int size)
{
	FlushCachedAtDepth(GetDepth());
	CCodeGen::WriteMemory(proxy, context, base, limit, size);
}

void CMipsCodeGen::PushRelative(uint32_t offset)
{
	auto entry = m_cache.find(offset);
	if(entry == m_cache.end())
	{
		CCodeGen::PushRelative(offset);
		return;
	}
	switch(entry->second.kind)
	{
	case OPERAND_CONSTANT:
		PushConstant(entry->second.value);
		break;
	case OPERAND_REGISTER:
		PushRegister(entry->second.value);
		break;
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

void CMipsCodeGen::PullRelative(uint32_t offset)
{
	if(IsZeroRegisterWord(offset))
	{
		DiscardTopOperand();
		return;
	}
	auto entry = m_cache.find(offset);
	if(entry != m_cache.end())
	{
		if(entry->second.kind != OPERAND_CONSTANT)
		{
			throw std::runtime_error("Unsupported operand type.");
		}
		// The old constant is dead in any case. Left here, it would be folded into later reads
		// once a register or relative operand is stored below.
		m_cache.erase(entry);
	}
	switch(KindAt(0))
	{
	case OPERAND_CONSTANT:
	{
		CACHEDVALUE value;
		value.kind = OPERAND_CONSTANT;
		value.value = PullOperand(OPERAND_CONSTANT);
		value.dirty = true;
		// Pulling the constant 5 into offset 40 emits no store yet: the entry becomes {5, dirty,
		// current depth}, and a following PushRelative(40) pushes the constant 5.
		value.depth = GetDepth();
		m_cache[offset] = value;
		break;
	}
	case OPERAND_REGISTER:
	case OPERAND_RELATIVE:
		CCodeGen::PullRelative(offset);
		break;
	default:
		throw std::runtime_error("Unsupported operand type.");
	}
}

void CMipsCodeGen::FpPushWord(uint32_t offset)
{
	// The base version loads from the context itself, so a delayed store to this word has to be
	// emitted first.
	FlushCachedValue(offset);
	CCodeGen::FpPushWord(offset);
}

void CMipsCodeGen::FpPushSingle(uint32_t offset)
{
	FlushCachedValue(offset);
	CCodeGen::FpPushSingle(offset);
}

void CMipsCodeGen::FpPullWordTruncate(uint32_t offset)
{
	// The whole word is overwritten, so a delayed store to it is dropped, not emitted; flushed
	// later, it would undo this one.
	DropCachedValue(offset);
	CCodeGen::FpPullWordTruncate(offset);
}

void CMipsCodeGen::FpPullSingle(uint32_t offset)
{
	DropCachedValue(offset);
	CCodeGen::FpPullSingle(offset);
}

void CMipsCodeGen::SimdPushRelative(uint32_t offset)
{
	for(uint32_t word = 0; word < 16; word += 4)
	{
		FlushCachedValue(offset + word);
	}
	CCodeGen::SimdPushRelative(offset);
}

void CMipsCodeGen::SimdPushRelativeExpand(uint32_t offset)
{
	FlushCachedValue(offset);
	CCodeGen::SimdPushRelativeExpand(offset);
}

void CMipsCodeGen::SimdPullRelativeLanes(int32_t offset0, int32_t offset1, int32_t offset2, int32_t offset3)
{
	int32_t offsets[4] = {offset0, offset1, offset2, offset3};
	bool stores = false;
	for(auto& offset : offsets)
	{
		if(offset != -1 && IsZeroRegisterWord(static_cast<uint32_t>(offset)))
		{
			// A lane of -1 is not stored. Offsets 16, 20, 24 and 28 all turn into -1, which leaves
			// no store at all, yet the operand must still come off the shadow stack below.
			offset = -1;
		}
		if(offset != -1)
		{
			DropCachedValue(static_cast<uint32_t>(offset));
			stores = true;
		}
	}
	if(!stores)
	{
		if(KindAt(0) != OPERAND_SIMD_REGISTER)
		{
			throw std::exception();
		}
		DiscardTopOperand();
		return;
	}
	CCodeGen::SimdPullRelativeLanes(offsets[0], offsets[1], offsets[2], offsets[3]);
}

void CMipsCodeGen::SimdPullRelative(uint32_t offset)
{
	if(IsZeroRegisterWord(offset))
	{
		DiscardTopOperand();
		return;
	}
	for(uint32_t word = 0; word < 16; word += 4)
	{
		// A quadword covers four cached words: offset 32 drops 32, 36, 40 and 44.
		DropCachedValue(offset + word);
	}
	CCodeGen::SimdPullRelative(offset);
}
