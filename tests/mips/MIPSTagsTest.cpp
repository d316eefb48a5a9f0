/*
 * Exercises a list of texts keyed by address, first in memory and then through XML. Inserting also
 * serves to replace and to remove, and loading follows the same rules, so a document is merged
 * into the entries already there. Entries come out in ascending address order, on which the
 * comparisons and the written XML depend. Changing the list raises no signal by itself; code that
 * wants listeners told has to raise OnTagListChange.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "framework/xml/Writer.h"
#include "mips/MIPSTags.h"

namespace
{
	// Copies the entries in iteration order, so that comparing with a vector checks the order as
	// well as the contents.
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

	// An empty text and a null pointer both remove the entry at the address. At 0x400, where there
	// is none, nothing is added.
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

namespace
{
	std::string WriteXml(const Framework::Xml::CNode* node)
	{
		Framework::CMemStream stream;
		Framework::Xml::CWriter::WriteTree(stream, node);
		// The size is passed along with the raw buffer, and the string takes its copy before the
		// stream goes out of scope.
		return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
	}

	// The caller owns the returned tree. Its root stands above the outermost element of the text,
	// which is why the tests look up "list" or "tags/list" from it.
	std::unique_ptr<Framework::Xml::CNode> ParseXml(const std::string& text)
	{
		Framework::CPtrStream stream(text.data(), text.size());
		return std::unique_ptr<Framework::Xml::CNode>(Framework::Xml::CParser::Parse(stream));
	}
}

TEST(MIPSTagsTest, SerializeWritesOneTagPerEntryInAddressOrder)
{
	CMIPSTags tags;
	// Inserted from high to low to show that the output is sorted. Addresses are written as eight
	// upper-case digits, so 0x1A becomes 0000001A.
	tags.InsertTag(0x00100010, "second");
	tags.InsertTag(0x1A, "first & <one>");
	Framework::Xml::CNode parent("tags", true);
	tags.Serialize(&parent, "ee_functions");
	CMIPSTags empty;
	// A list without entries still writes its element, closed in place.
	empty.Serialize(&parent, "ee_comments");
	EXPECT_EQ("<tags>\r\n"
	          "\t<ee_functions>\r\n"
	          "\t\t<tag address=\"0000001A\" value=\"first &amp; &lt;one&gt;\" />\r\n"
	          "\t\t<tag address=\"00100010\" value=\"second\" />\r\n"
	          "\t</ee_functions>\r\n"
	          "\t<ee_comments />\r\n"
	          "</tags>\r\n",
	          WriteXml(&parent));
}

TEST(MIPSTagsTest, UnserializeMergesCompleteTagsAndSkipsTheRest)
{
	// A tag lacking its address or value is skipped, as is an element of another name. An empty
	// value does count and removes the entry at 0x400. Addresses may have fewer than eight digits:
	// "500" is read as 0x500.
	auto document = ParseXml("<list>"
	                         "<tag address=\"00000100\" value=\"from file\" />"
	                         "<tag address=\"200\" />"
	                         "<tag value=\"no address\" />"
	                         "<other address=\"300\" value=\"other element\" />"
	                         "<tag address=\"00000400\" value=\"\" />"
	                         "<tag address=\"500\" value=\"short address\" />"
	                         "</list>");
	ASSERT_NE(nullptr, document);
	CMIPSTags tags;
	tags.InsertTag(0x100, "kept until replaced");
	tags.InsertTag(0x400, "removed by the empty value");
	// This address does not occur in the document; it stays because loading does not clear the
	// list first.
	tags.InsertTag(0x600, "kept");
	tags.Unserialize(document->FindChild("list"));
	std::vector<std::pair<uint32_t, std::string>> expected = {
	    {0x100, "from file"}, {0x500, "short address"}, {0x600, "kept"}};
	EXPECT_EQ(expected, List(tags));
}

TEST(MIPSTagsTest, UnserializeStopsAtAnAddressThatIsNotHexadecimal)
{
	auto document = ParseXml("<list><tag address=\"10\" value=\"a\" /><tag address=\"zz\" value=\"b\" />"
	                         "<tag address=\"30\" value=\"c\" /></list>");
	ASSERT_NE(nullptr, document);
	CMIPSTags tags;
	// Tags are inserted as they are read, without rollback: the one before the bad address stays
	// and the one behind it is not reached.
	EXPECT_ANY_THROW(tags.Unserialize(document->FindChild("list")));
	std::vector<std::pair<uint32_t, std::string>> expected = {{0x10, "a"}};
	EXPECT_EQ(expected, List(tags));
}

TEST(MIPSTagsTest, SerializedListReadsBackUnchanged)
{
	CMIPSTags tags;
	tags.InsertTag(0, "zero");
	// This address does not fit in a signed 32-bit integer, so a signed conversion of that width
	// would not bring it back.
	tags.InsertTag(0xFFFFFFFC, "last word");
	// Values are written between double quotes, so the quotes inside this one must be escaped and
	// restored.
	tags.InsertTag(0x1FC00200, "interrupt \"entry\"");
	Framework::Xml::CNode parent("tags", true);
	tags.Serialize(&parent, "list");
	auto document = ParseXml(WriteXml(&parent));
	ASSERT_NE(nullptr, document);
	CMIPSTags copy;
	copy.Unserialize(document->FindNodeByPath("tags/list"));
	EXPECT_EQ(List(tags), List(copy));
}
