#include "mips/MIPSAnalysis.h"
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	const uint32_t WORD_JR_RA = 0x03E00008;

	bool IsAdjustStack(uint32_t word)
	{
		return (word & 0xFFFF0000) == 0x27BD0000; // ADDIU SP, SP, imm
	}

	bool IsStoreReturnAddress(uint32_t word)
	{
		return (word & 0xFFFF0000) == 0xFFBF0000; // SD RA, offset(SP)
	}

	bool IsReturn(uint32_t word)
	{
		// JR RA, or a J that leaves the function for good
		return word == WORD_JR_RA || (word & 0xFC000000) == 0x08000000;
	}

	int32_t GetImmediate(uint32_t word)
	{
		return static_cast<int16_t>(word & 0xFFFF);
	}

	// Ascending positions, consumed from the front; clearing keeps the storage.
	template <typename Item> class CQueue
	{
	public:
		void Push(const Item& item)
		{
			m_items.push_back(item);
		}

		// Drops the items the predicate holds for, from the front.
		template <typename Predicate> void DropWhile(Predicate predicate)
		{
			while(m_head != m_items.size() && predicate(m_items[m_head]))
			{
				m_head++;
			}
			if(m_head == m_items.size())
			{
				Clear();
			}
		}

		bool IsEmpty() const
		{
			return m_head == m_items.size();
		}

		const Item& Front() const
		{
			return m_items[m_head];
		}

		typename std::vector<Item>::const_iterator begin() const
		{
			return m_items.begin() + m_head;
		}

		typename std::vector<Item>::const_iterator end() const
		{
			return m_items.end();
		}

		void Clear()
		{
			m_items.clear();
			m_head = 0;
		}

	private:
		std::vector<Item> m_items;
		size_t m_head = 0;
	};
}

CMIPSAnalysis::CMIPSAnalysis(CMIPSCpu* context)
    : m_context(context)
{
}

void CMIPSAnalysis::Analyse(uint32_t start, uint32_t end)
{
	start &= ~3U;
	end &= ~3U;
	CMemoryMap& memoryMap = *m_context->memoryMap;
	auto read = [&](uint64_t address) { return memoryMap.GetInstruction(static_cast<uint32_t>(address)); };

	// A frame at a ends at the first return after it that either follows a
	// release of the same size or has a release in its delay slot. Scanning
	// forward from every frame costs the square of the range when releases
	// are rare, so one look-ahead, which only ever moves forward, files the
	// returns and the SD RA seen on the way, and each frame takes the first
	// entries after it. 64-bit positions: the scans step by 8 at times and
	// must stop at the end of the range, even at the top of the address space.
	typedef std::pair<uint64_t, uint32_t> SAVE;
	CQueue<uint64_t> delaySlotReleases;                           // returns whose delay slot adjusts SP
	std::unordered_map<int32_t, CQueue<uint64_t>> releasesBySize; // returns after ADDIU SP, SP, size
	CQueue<SAVE> returnAddressSaves;                              // SD RA: position, offset
	uint64_t examined = start;                                    // the look-ahead's next position

	auto examine = [&](uint64_t position)
	{
		uint32_t word = read(position);
		if(IsStoreReturnAddress(word))
		{
			returnAddressSaves.Push(SAVE(position, word & 0xFFFF));
		}
		else if(IsReturn(word))
		{
			if(IsAdjustStack(read(position + 4)))
			{
				delaySlotReleases.Push(position);
			}
			uint32_t before = read(position - 4);
			if(IsAdjustStack(before))
			{
				releasesBySize[GetImmediate(before)].Push(position);
			}
		}
	};

	int count = 0;
	// The offset of the last SD RA that a scan passed, kept from one frame to
	// the next as the frame-by-frame scan would: even a frame given up leaves
	// the last one it passed.
	uint32_t returnAddressOffset = 0;
	uint64_t address = start;
	while(address < end)
	{
		uint32_t word = read(address);
		if(!IsAdjustStack(word))
		{
			address += 4;
			continue;
		}
		int32_t size = -GetImmediate(word);

		if(examined <= address)
		{
			// Everything filed lies before this frame.
			examined = address + 4;
			delaySlotReleases.Clear();
			for(auto& releases : releasesBySize)
			{
				releases.second.Clear();
			}
			returnAddressSaves.Clear();
		}
		auto isPassed = [address](uint64_t position) { return position <= address; };
		delaySlotReleases.DropWhile(isPassed);
		returnAddressSaves.DropWhile([address](const SAVE& save) { return save.first <= address; });
		CQueue<uint64_t>* sameSize = nullptr;
		auto sameSizeEntry = releasesBySize.find(size);
		if(sameSizeEntry != releasesBySize.end())
		{
			sameSize = &sameSizeEntry->second;
			sameSize->DropWhile(isPassed);
		}

		// The frame's end: the first return filed after it, looking further
		// ahead while there is none.
		bool found = false;
		uint64_t stop = end;
		while(true)
		{
			if(!delaySlotReleases.IsEmpty())
			{
				stop = delaySlotReleases.Front();
				found = true;
			}
			if(sameSize != nullptr && !sameSize->IsEmpty())
			{
				stop = found ? std::min(stop, sameSize->Front()) : sameSize->Front();
				found = true;
			}
			if(found || examined >= end)
			{
				break;
			}
			examine(examined);
			examined += 4;
			if(sameSize == nullptr)
			{
				sameSizeEntry = releasesBySize.find(size);
				if(sameSizeEntry != releasesBySize.end())
				{
					sameSize = &sameSizeEntry->second;
				}
			}
		}

		// The last SD RA between the frame and its end (or the range's end).
		auto save = std::upper_bound(returnAddressSaves.begin(), returnAddressSaves.end(), stop,
		                             [](uint64_t position, const SAVE& entry) { return position < entry.first; });
		if(save != returnAddressSaves.begin())
		{
			returnAddressOffset = std::prev(save)->second;
		}

		uint64_t next = address + 4;
		if(found)
		{
			uint32_t before = read(stop - 4);
			uint32_t delaySlot = read(stop + 4);
			if(IsAdjustStack(before) && GetImmediate(before) == size)
			{
				InsertSubroutine(static_cast<uint32_t>(address), static_cast<uint32_t>(stop + 4),
				                 static_cast<uint32_t>(address), static_cast<uint32_t>(stop - 4), size,
				                 returnAddressOffset);
				count++;
				next = stop + 8;
			}
			else if(GetImmediate(delaySlot) == size)
			{
				InsertSubroutine(static_cast<uint32_t>(address), static_cast<uint32_t>(stop + 4),
				                 static_cast<uint32_t>(address), static_cast<uint32_t>(stop + 4), size,
				                 returnAddressOffset);
				count++;
				next = stop + 8;
			}
		}
		address = next;
	}
	printf("CMIPSAnalysis: Found %i subroutines in the range [0x%.8X, 0x%.8X].\r\n", count, start, end);
}

void CMIPSAnalysis::InsertSubroutine(uint32_t start, uint32_t end, uint32_t stackAllocationAddress,
                                     uint32_t stackReleaseAddress, uint32_t stackSize, uint32_t returnAddressOffset)
{
	MIPSSUBROUTINE subroutine = {
	    start, end, stackAllocationAddress, stackReleaseAddress, stackSize, returnAddressOffset};
	// Entered under every page it touches, so a lookup from either side of
	// a page boundary finds it.
	for(uint32_t page = start >> 13; page <= (end >> 13); page++)
	{
		m_subroutines.emplace(page & 0xFFFF, subroutine);
	}
}

const MIPSSUBROUTINE* CMIPSAnalysis::FindSubroutine(uint32_t address) const
{
	auto range = m_subroutines.equal_range(GetPage(address));
	for(auto position = range.first; position != range.second; ++position)
	{
		const MIPSSUBROUTINE& subroutine = position->second;
		if(subroutine.start <= address && address <= subroutine.end)
		{
			return &subroutine;
		}
	}
	return nullptr;
}

void CMIPSAnalysis::Clear()
{
	m_subroutines.clear();
}

uint32_t CMIPSAnalysis::GetPage(uint32_t address)
{
	return (address >> 13) & 0xFFFF;
}
