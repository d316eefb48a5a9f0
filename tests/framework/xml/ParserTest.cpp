#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "framework/PtrStream.h"
#include "framework/StdStream.h"
#include "framework/xml/Parser.h"
#include "framework/xml/Writer.h"
#include "tests/TestSupport.h"
#include "tests/framework/xml/ParsedTreeCheck.h"

using namespace Framework;
using namespace Framework::Xml;

namespace
{
	std::unique_ptr<CNode> ParseText(const std::string& text)
	{
		CPtrStream stream(text.data(), text.size());
		return std::unique_ptr<CNode>(CParser::Parse(stream));
	}

	// The tree as compact text: tags as name[attr=value,...](children),
	// text nodes quoted.
	std::string Describe(const CNode* node)
	{
		std::string result;
		if(!node->IsTag())
		{
			result = "'" + std::string(node->GetText()) + "'";
		}
		else
		{
			result = node->GetText();
			if(!node->GetAttributes().empty())
			{
				result += "[";
				bool first = true;
				for(const auto& attribute : node->GetAttributes())
				{
					result += (first ? "" : ",") + attribute.first + "=" + attribute.second;
					first = false;
				}
				result += "]";
			}
		}
		if(!node->GetChildren().empty())
		{
			result += "(";
			bool first = true;
			for(const auto& child : node->GetChildren())
			{
				result += (first ? "" : " ") + Describe(child.get());
				first = false;
			}
			result += ")";
		}
		return result;
	}

	struct PARSE_CASE
	{
		const char* input;
		const char* tree; // of the root; null: the parse fails
	};

	class XmlParseTest : public ::testing::TestWithParam<PARSE_CASE>
	{
	};
}

TEST_P(XmlParseTest, GivesTheTree)
{
	const auto& parseCase = GetParam();
	auto root = ParseText(parseCase.input);
	if(parseCase.tree == nullptr)
	{
		EXPECT_EQ(root, nullptr);
		return;
	}
	ASSERT_NE(root, nullptr);
	EXPECT_FALSE(root->IsTag());
	EXPECT_STREQ(root->GetText(), "");
	EXPECT_EQ(Describe(root.get()), std::string("'") + "'" + parseCase.tree);
}

// Expected trees follow the parse rules byte by byte; the root prints as ''.
const PARSE_CASE PARSE_CASES[] = {
    // an empty stream is an empty document
    {"", ""},
    {"<a><b>x</b></a>", "(a(b('x')))"},
    // white space between elements is kept as text
    {"<a>\r\n\t<b />\r\n</a>", "(a('\r\n\t' b '\r\n'))"},
    // the declaration's attributes land on the first element
    {"<?xml version=\"1.0\"?>\r\n<a x=\"1\"/>", "('\r\n' a[version=1.0,x=1])"},
    // self-closing elements stay empty
    {"<a><b/><c x=\"1\" /></a>", "(a(b c[x=1]))"},
    // a self-closing element named like its parent closes the parent
    {"<a><A/></a>", "(a a)"},
    // a closing tag with the wrong name creates an empty element
    {"<a></b></a>", "(a(b))"},
    // closing ignores case
    {"<Config></CONFIG><b/>", "(Config b)"},
    // only the blank separates inside a tag
    {"<a\tb=\"1\">", "(a\tb=\"1\")"},
    {"<a b\t=\"1\">", "(a[b\t=1])"},
    // attributes come out sorted; a later duplicate wins
    {"<a b=\"2\" a=\"1\" b=\"3\"/>", "(a[a=1,b=3])"},
    // single quotes are ordinary characters; no space needed after a value
    {"<a b='1'=\"x\"c=\"2\"/>", "(a[b'1'=x,c=2])"},
    // entities are decoded, an unknown one empties the text
    {"<a b=\"1 &lt; 2\">x&amp;y</a>", "(a[b=1 < 2]('x&y'))"},
    {"<a b=\"a & b\">&bad;text</a>", "(a[b=](''))"},
    // comments add nothing; an endless one swallows the rest
    {"<a><!-- c > d --><b/></a>", "(a(b))"},
    {"<a><!-- open <b/></a>", "(a)"},
    {"<a!b/>", "(a!b)"},
    // open elements are closed at the end, trailing text dropped
    {"<a><b>tail", "(a(b))"},
    // a closing tag with attributes keeps them for the next element
    {"<a></a x=\"1\"><b/>", "(a b[x=1])"},
    // an attribute without a value is dropped
    {"<a b>", "(a)"},
    // syntax errors
    {"<a<b>", nullptr},
    {"<a b =\"1\">", nullptr},
    // closing the root itself
    {"</>", nullptr},
    {"</ >", nullptr},
    {"<a></a></>", nullptr},
    {"text</>", nullptr},
    {"<a/></>x", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rules, XmlParseTest, ::testing::ValuesIn(PARSE_CASES));

TEST(XmlParserTest, WrittenDocumentReadsBackWithWhitespaceNodes)
{
	CNode root;
	CNode* config = root.AppendChild(new CNode("Config", true));
	config->AppendChild(new CNode("Preference", true))->SetAttribute("Name", "a");
	config->AppendChild(new CNode("Preference", true))->SetAttribute("Name", "b");

	TestSupport::CTempDirectory folder;
	auto path = folder.Path() / "doc.xml";
	{
		CStdStream output(Platform::OpenFile(path, "wb"));
		CWriter::WriteTree(output, &root);
	}
	// Through a file stream, which must not be read once it reported its end.
	CStdStream input(Platform::OpenFile(path, "rb"));
	std::unique_ptr<CNode> parsed(CParser::Parse(input));
	ASSERT_NE(parsed, nullptr);
	EXPECT_EQ(Describe(parsed.get()), "''(Config('\r\n\t' Preference[Name=a] '\r\n\t' Preference[Name=b] '\r\n'))");
	EXPECT_EQ(parsed->GetChildren().front()->GetParent(), parsed.get());
}

TEST(XmlParserTest, ExtremelyDeepNestingIsFreedWithoutOverflow)
{
	std::string text;
	for(int i = 0; i < 300000; i++)
	{
		text += "<a>";
	}
	auto root = ParseText(text);
	ASSERT_NE(root, nullptr);
	const CNode* node = root.get();
	int depth = 0;
	while(!node->GetChildren().empty())
	{
		node = node->GetChildren().front().get();
		depth++;
	}
	EXPECT_EQ(depth, 300000);
}

TEST(XmlParserTest, TruncatedAndGarbageInputNeverCrashes)
{
	const std::string document = "<?xml version=\"1.0\"?><Config a=\"&lt;\"><!-- c --><Preference Name=\"x\" "
	                             "Type=\"integer\" Value=\"3\" /><b>t&amp;</b></Config>";
	for(size_t length = 0; length <= document.size(); length++)
	{
		auto root = ParseText(document.substr(0, length));
		// A prefix of a well-formed document holds no syntax error.
		EXPECT_NE(root, nullptr) << "prefix length " << length;
		if(root)
		{
			EXPECT_EQ("", TestSupport::FindParsedTreeFault(root.get())) << "prefix length " << length;
		}
	}
	// Open elements are closed at the end; text after the last tag, an
	// unfinished comment and attributes no element took are dropped.
	struct
	{
		const char* end; // the prefix ends after this
		const char* tree;
	} prefixes[] = {
	    {"<?xml version=\"1.0\"?>", "''"},
	    {"<Config a=\"&lt;\">", "''(Config[a=<,version=1.0])"},
	    {"<!-- c", "''(Config[a=<,version=1.0])"},
	    {"Value=\"3\" />", "''(Config[a=<,version=1.0](Preference[Name=x,Type=integer,Value=3]))"},
	    {"<b>t&am", "''(Config[a=<,version=1.0](Preference[Name=x,Type=integer,Value=3] b))"},
	    {"</Config>", "''(Config[a=<,version=1.0](Preference[Name=x,Type=integer,Value=3] b('t&')))"},
	};
	for(const auto& prefix : prefixes)
	{
		size_t length = document.find(prefix.end) + strlen(prefix.end);
		auto root = ParseText(document.substr(0, length));
		ASSERT_NE(root, nullptr) << prefix.end;
		EXPECT_EQ(prefix.tree, Describe(root.get())) << prefix.end;
	}
	uint32_t seed = 12345;
	int accepted = 0;
	int refused = 0;
	for(int round = 0; round < 200; round++)
	{
		std::string garbage;
		for(int i = 0; i < 256; i++)
		{
			seed = seed * 1103515245 + 12345;
			static const char alphabet[] = "<>/!?=\" \t-&;ab";
			garbage += (round & 1) ? alphabet[(seed >> 16) % (sizeof(alphabet) - 1)] : static_cast<char>(seed >> 24);
		}
		auto root = ParseText(garbage);
		if(!root)
		{
			refused++;
			continue;
		}
		accepted++;
		EXPECT_EQ("", TestSupport::FindParsedTreeFault(root.get())) << "round " << round;
		// The lookups only ever return elements of the tree.
		for(const CNode* node : root->FindNodesByPath("a/b"))
		{
			EXPECT_TRUE(node->IsTag());
			EXPECT_TRUE(NamesEqual(node->GetText(), "b"));
			ASSERT_NE(nullptr, node->GetParent());
			EXPECT_TRUE(NamesEqual(node->GetParent()->GetText(), "a"));
			EXPECT_EQ(root.get(), node->GetParent()->GetParent());
		}
	}
	// The garbage reaches both the syntax errors and the trees.
	EXPECT_GT(accepted, 0);
	EXPECT_GT(refused, 0);
}
