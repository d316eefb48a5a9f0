/*
 * Moves quadwords between a VF register and memory on behalf of generated code. Both functions run
 * inside CBlockRunner::Guard, check that the address lies in a plain memory region, and then copy
 * the components selected by dest one word at a time.
 */
#include "ps2/vu/VuMemory.h"
#include "codegen/BlockRunner.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"

namespace
{
	bool IsMemoryAt(CMemoryMap& memoryMap, CMemoryMap::MAP map, uint32_t address)
	{
		const MEMORYMAPREGION* region = memoryMap.FindRegion(map, address);
		return region != nullptr && region->type == MEMORYMAPREGION::MEMORY;
	}
}

void VuMemory_LoadQuad(uint32_t address, CMIPSCpu* context, uint32_t vf, uint32_t dest)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    vf &= 0x1F;
		    // Leaves before the region check, so a load into VF0 reads no memory.
		    if(vf == 0)
		    {
			    return;
		    }
		    MIPSQWORD& target = context->state.vf[vf];
		    CMemoryMap& memoryMap = *context->memoryMap;
		    if(!IsMemoryAt(memoryMap, CMemoryMap::MAP_READ, address))
		    {
			    target = MIPSQWORD{{0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC, 0xCCCCCCCC}};
			    return;
		    }
		    for(unsigned int component = 0; component < 4; component++)
		    {
			    // Component 0 is x at mask bit 8: dest 0xA loads x from address and z from address
			    // + 8.
			    if(dest & (8 >> component))
			    {
				    target.w[component] = memoryMap.GetWord(address + 4 * component);
			    }
		    }
	    });
}

void VuMemory_StoreQuad(uint32_t address, CMIPSCpu* context, uint32_t vf, uint32_t dest)
{
	CBlockRunner::Guard(
	    [&]()
	    {
		    // VF0 is a valid source, though not a load target.
		    const MIPSQWORD& source = context->state.vf[vf & 0x1F];
		    CMemoryMap& memoryMap = *context->memoryMap;
		    if(!IsMemoryAt(memoryMap, CMemoryMap::MAP_WRITE, address))
		    {
			    return;
		    }
		    for(unsigned int component = 0; component < 4; component++)
		    {
			    if(dest & (8 >> component))
			    {
				    memoryMap.SetWord(address + 4 * component, source.w[component]);
			    }
		    }
	    });
}
