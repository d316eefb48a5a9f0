#pragma once

#include <cstdint>
#include <list>
#include <string>

// One module loaded into a CPU's memory: the debugger names code by it.
struct MIPSMODULE
{
	std::string name;
	uint32_t begin = 0;
	uint32_t end = 0;
};

typedef std::list<MIPSMODULE> MipsModuleList;
