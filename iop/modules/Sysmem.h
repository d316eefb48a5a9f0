#pragma once

#include <cstddef>
#include <cstdint>
#include "iop/SifModule.h"
#include "iop/modules/Module.h"

namespace Iop
{
	class CStdio;
	class CSifMan;

	// The IOP heap: all of RAM above 0x10000, kept as a list of block
	// records in RAM (so save states carry every allocation).
	class CSysmem : public CModule, public CSifModule
	{
	public:
		// A block record (a stored layout).
		struct MEMORYBLOCK
		{
			uint32_t inUse;
			uint32_t nextBlockId;
			uint32_t offset;
			uint32_t size;
		};

		enum : uint32_t
		{
			FUNCTION_ALLOCATEMEMORY = 4,
			FUNCTION_FREEMEMORY = 5,
			FUNCTION_PRINTF = 14,

			BLOCK_TABLE_ADDRESS = 0x3790,
			BLOCK_COUNT = 256,
			HEAP_START = 0x10000,
			HEAP_SIZE = 0x1F0000,
			BLOCK_ALIGNMENT = 32,
			// Record 1 closes the list at the end of the heap.
			CLOSING_BLOCK_ID = 1,
			SIF_RPC_ID = 0x80000003,
		};

		// Clears the block table and sets up the closing block.
		// With a SIF manager, it serves the EE's allocations (0x80000003).
		explicit CSysmem(uint8_t* ram, CSifMan* sifMan = nullptr);

		std::string GetId() const override;
		std::string GetFunctionName(unsigned int functionId) const override;
		void Invoke(CMIPSCpu& cpu, unsigned int functionId) override;

		// The IOP address of a new block of at least size bytes, or 0.
		uint32_t AllocateMemory(uint32_t size);
		uint32_t FreeMemory(uint32_t address);

		bool Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		            uint8_t* eeRam) override;

	private:
		MEMORYBLOCK* GetBlock(uint32_t id) const;
		uint32_t GetHeadBlockId() const;
		uint32_t AllocateBlockRecord() const;

		uint8_t* m_ram;
	};

	static_assert(sizeof(CSysmem::MEMORYBLOCK) == 16);
	static_assert(offsetof(CSysmem::MEMORYBLOCK, nextBlockId) == 4);
	static_assert(offsetof(CSysmem::MEMORYBLOCK, offset) == 8);
	static_assert(offsetof(CSysmem::MEMORYBLOCK, size) == 12);
	static_assert(CSysmem::BLOCK_TABLE_ADDRESS + CSysmem::BLOCK_COUNT * sizeof(CSysmem::MEMORYBLOCK) <=
	              CSysmem::HEAP_START);
	static_assert(CSysmem::HEAP_START + CSysmem::HEAP_SIZE == 0x200000);
}
