/*
 * Parses short documents and checks how nodes are found by name, by path and through the filtering
 * iterator, then tries the entity and attribute helpers on their own. The parser puts the document
 * element under an unnamed root, so searches from the root begin with r. The v attributes act as
 * labels: a list of them shows which nodes came back and in what order.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "framework/PtrStream.h"
#include "framework/xml/FilteringNodeIterator.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "framework/xml/Utils.h"

using namespace Framework;
using namespace Framework::Xml;

namespace
{
	// The caller owns the tree. Null means a syntax error, so the tests assert on the result
	// before using it.
	std::unique_ptr<CNode> ParseText(const std::string& text)
	{
		CPtrStream stream(text.data(), text.size());
		return std::unique_ptr<CNode>(CParser::Parse(stream));
	}

	std::vector<std::string> AttributeValues(const CNode::NodeList& nodes)
	{
		std::vector<std::string> values;
		for(const CNode* node : nodes)
		{
			// GetAttribute gives null for a missing name and a std::string can't be built from
			// null, so each node passed in must carry a v.
			values.push_back(node->GetAttribute("v"));
		}
		return values;
	}
}

TEST(XmlNodeTest, PathsFollowTheFirstMatchAtEveryLevelButTheLast)
{
	auto root = ParseText("<r><a v=\"1\"><c v=\"x\"/></a><a v=\"2\"><b v=\"3\"/><B v=\"4\"/>text<b v=\"5\"/></a></r>");
	ASSERT_NE(root, nullptr);
	// The first a has no b: nothing, although the second one has.
	EXPECT_TRUE(root->FindNodesByPath("r/a/b").empty());
	EXPECT_EQ(root->FindNodeByPath("r/a/b"), nullptr);
	// Element names match whatever their case, and the last level returns both a nodes.
	EXPECT_EQ(AttributeValues(root->FindNodesByPath("R/A")), (std::vector<std::string>{"1", "2"}));
	EXPECT_STREQ(root->FindNodeByPath("r/a/c")->GetAttribute("v"), "x");
	CNode* second = root->FindNodesByPath("r/a").back();
	// A search from an inner node starts at its children; B matches too, and the text between is
	// skipped.
	EXPECT_EQ(AttributeValues(second->FindNodesByPath("b")), (std::vector<std::string>{"3", "4", "5"}));
	EXPECT_EQ(root->FindNodeByPath("x/a"), nullptr);
}

TEST(XmlNodeTest, LookupsAndChildText)
{
	auto root = ParseText("<r><name k=\"v\">text</name><one><inner/></one><two>a<b/></two>tail</r>");
	ASSERT_NE(root, nullptr);
	CNode* r = root->FindChild("R");
	ASSERT_NE(r, nullptr);
	CNode* name = r->FindChild("NAME");
	ASSERT_NE(name, nullptr);
	EXPECT_STREQ(name->GetChildText(), "text");
	EXPECT_STREQ(name->GetAttribute("k"), "v");
	// Attribute names, unlike element names, are matched with their case.
	EXPECT_EQ(name->GetAttribute("K"), nullptr);
	// The single child is an element here, and its name comes back as the text.
	EXPECT_STREQ(r->FindChild("one")->GetChildText(), "inner");
	// With two children the answer is null, although the first one is text.
	EXPECT_EQ(r->FindChild("two")->GetChildText(), nullptr);
	// FindChild looks at direct children only; inner sits one level further down.
	EXPECT_EQ(r->FindChild("inner"), nullptr);
	// Text nodes are never found by name.
	EXPECT_EQ(r->FindChild("tail"), nullptr);
}

TEST(XmlNodeTest, FilteringIteratorVisitsMatchingTagsOnly)
{
	auto root = ParseText("<r><Preference v=\"1\"/>preference<other/><PREFERENCE v=\"2\"/></r>");
	ASSERT_NE(root, nullptr);
	std::vector<std::string> values;
	CFilteringNodeIterator iterator(root->FindChild("r"), "preference");
	for(; !iterator.IsEnd(); ++iterator)
	{
		values.push_back((*iterator)->GetAttribute("v"));
	}
	EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
	// Reading the iterator at its end gives null.
	EXPECT_EQ(*iterator, nullptr);

	CFilteringNodeIterator none(root->FindChild("r"), "missing");
	EXPECT_TRUE(none.IsEnd());
}

TEST(XmlUtilsTest, EntityEncodingAndDecoding)
{
	EXPECT_EQ(EncodeEntities("\"&'<>x"), "&quot;&amp;&apos;&lt;&gt;x");
	struct
	{
		const char* encoded;
		const char* decoded;
	} cases[] = {
	    {"1 &lt; 2", "1 < 2"}, {"&quot;&amp;&apos;&lt;&gt;", "\"&'<>"},
	    {"a & b", ""},         {"a &AMP; b", ""},
	    {"&unknown;x", ""},    {"&amp", ""},
	    {"plain", "plain"},    {"&amp;amp;", "&amp;"},
	};
	for(const auto& entry : cases)
	{
		// One bad entity empties the whole result, and decoding is done once: &amp;amp; stops at
		// &amp;.
		EXPECT_EQ(DecodeEntities(entry.encoded), entry.decoded) << entry.encoded;
	}
}

TEST(XmlUtilsTest, AttributeHelpers)
{
	EXPECT_EQ(MakeIntAttribute(-42), AttributeType("Value", "-42"));
	EXPECT_EQ(MakeBoolAttribute(true), AttributeType("Value", "true"));
	EXPECT_EQ(MakeBoolAttribute(false), AttributeType("Value", "false"));
	EXPECT_EQ(MakeStringAttribute("Name", "x"), AttributeType("Name", "x"));

	struct
	{
		const char* value; // null: no attribute
		bool initial;
		bool result;
		bool expected;
	} cases[] = {
	    {"true", false, true, true}, {"false", true, true, false}, {"TRUE", false, true, false},
	    {"yes", true, true, true},   {nullptr, true, false, true},
	};
	for(const auto& entry : cases)
	{
		CNode node("Preference", true);
		if(entry.value != nullptr)
		{
			node.SetAttribute("Value", entry.value);
		}
		bool out = entry.initial;
		// Any present value returns true, but only the exact true and false are stored: yes leaves
		// the initial true in place.
		EXPECT_EQ(ReadBoolAttribute(&node, &out), entry.result);
		EXPECT_EQ(out, entry.expected);
		// Without an output pointer the answer is false, even when the attribute exists.
		EXPECT_EQ(ReadBoolAttribute(&node, nullptr), false);
	}
}
