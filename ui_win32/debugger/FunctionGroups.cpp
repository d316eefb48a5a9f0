/*
 * Scans modules in list order; an address equal to a module's end is outside it.
 */
#include "ui_win32/debugger/FunctionGroups.h"

uint32_t CFunctionGroups::GetGroupId(const MipsModuleList& modules, uint32_t address)
{
	for(const auto& module : modules)
	{
		if(module.begin <= address && address < module.end)
		{
			return module.begin;
		}
	}
	return GLOBAL_GROUP_ID;
}
