#pragma once

#include <cstdint>
#include "mips/BasicBlock.h"

// A block of VU instruction pairs. Each pair is compiled so that both of
// its words read their registers as the hardware pair does: the upper word
// first, and where the lower word reads the VF that the upper word writes,
// through the hazard copies of the register block.
class CVuBasicBlock : public CBasicBlock
{
public:
	CVuBasicBlock(CMIPSCpu& context, uint32_t beginAddress, uint32_t endAddress);

protected:
	void CompileInstructions(CMipsCodeGen& codeGen) override;
};
