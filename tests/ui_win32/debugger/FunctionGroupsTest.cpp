#include <gtest/gtest.h>
#include "ui_win32/debugger/FunctionGroups.h"

namespace
{
	struct GROUP_CASE
	{
		uint32_t address;
		uint32_t expected;
	};
}

TEST(FunctionGroupsTest, FirstModuleHoldingTheAddress)
{
	// Two modules, the second overlapping the first's end: the first in list
	// order wins; an end is outside its module.
	const MipsModuleList modules = {{"sifman", 0x1000, 0x2000}, {"cdvdman", 0x1800, 0x3000}};
	const GROUP_CASE cases[] = {
	    {0x0FFC, 1},      {0x1000, 0x1000}, {0x1FFC, 0x1000}, {0x2000, 0x1800},
	    {0x2FFC, 0x1800}, {0x3000, 1},      {0xFFFFFFFC, 1},
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.expected, CFunctionGroups::GetGroupId(modules, test.address)) << std::hex << test.address;
	}
}

TEST(FunctionGroupsTest, NoModulesAllGlobal)
{
	EXPECT_EQ(1u, CFunctionGroups::GetGroupId(MipsModuleList(), 0x1000));
	EXPECT_EQ(1u, static_cast<uint32_t>(CFunctionGroups::GLOBAL_GROUP_ID));
}
