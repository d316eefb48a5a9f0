#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "mips/MIPSTags.h"

namespace
{
	std::vector<std::pair<uint32_t, std::string>> List(const CMIPSTags& tags)
	{
		return {tags.GetTagsBegin(), tags.GetTagsEnd()};
	}
}

TEST(MIPSTagsTest, InsertFindReplaceAndRemove)
{
	CMIPSTags tags;
	EXPECT_EQ(nullptr, tags.Find(0x100));
	tags.InsertTag(0x300, "third");
	tags.InsertTag(0x100, "first");
	tags.InsertTag(0x200, "second");
	tags.InsertTag(0x100, "replaced");
	EXPECT_STREQ("replaced", tags.Find(0x100));
	std::vector<std::pair<uint32_t, std::string>> expected = {{0x100, "replaced"}, {0x200, "second"}, {0x300, "third"}};
	EXPECT_EQ(expected, List(tags));

	tags.InsertTag(0x200, "");
	tags.InsertTag(0x300, nullptr);
	tags.InsertTag(0x400, "");
	expected = {{0x100, "replaced"}};
	EXPECT_EQ(expected, List(tags));
	EXPECT_EQ(nullptr, tags.Find(0x200));

	tags.RemoveTags();
	EXPECT_EQ(0U, tags.GetTagCount());
}

TEST(MIPSTagsTest, ChangeSignalIsRaisedOnlyByItsUsers)
{
	CMIPSTags tags;
	int raised = 0;
	auto connection = tags.OnTagListChange.connect([&]() { raised++; });
	tags.InsertTag(0x100, "function");
	tags.RemoveTags();
	EXPECT_EQ(0, raised);
	tags.OnTagListChange();
	EXPECT_EQ(1, raised);
	connection.disconnect();
	tags.OnTagListChange();
	EXPECT_EQ(1, raised);
}
