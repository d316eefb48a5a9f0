#pragma once

#include <cstdint>
#include "mips/MIPSModule.h"

// The function list's grouping by module: a group per module, whose id is
// the module's begin address, and "Global" for what lies in none.
class CFunctionGroups
{
public:
	enum : uint32_t
	{
		GLOBAL_GROUP_ID = 1,
	};

	// The begin of the first module with begin <= address < end, else the
	// global group.
	static uint32_t GetGroupId(const MipsModuleList& modules, uint32_t address);
};
