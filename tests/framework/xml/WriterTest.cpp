/*
 * Builds trees by hand and compares the exact text the writer makes of them, line ends and tabs
 * included. WriteToText collects the output in memory, while a stream that takes no bytes checks
 * that a short write is reported.
 */
#include <gtest/gtest.h>
#include <string>
#include "framework/MemStream.h"
#include "framework/xml/Writer.h"

using namespace Framework;
using namespace Framework::Xml;

namespace
{
	std::string WriteToText(const CNode* node)
	{
		CMemStream stream;
		CWriter::WriteTree(stream, node);
		// The size is passed along, so the text needs no terminator in the buffer.
		return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
	}

	// Accepts nothing, as a full disk would.
	class CFullStream : public CStream
	{
	public:
		void Seek(int64_t, StreamSeekOrigin) override {}
		uint64_t Tell() override
		{
			return 0;
		}
		uint64_t Read(void*, uint64_t) override
		{
			return 0;
		}
		// The returned count is the only sign of failure, so the writer has to compare it with the
		// size it asked for.
		uint64_t Write(const void*, uint64_t) override
		{
			return 0;
		}
		bool IsEOF() override
		{
			return false;
		}
	};
}

TEST(XmlWriterTest, WritesTabsCrLfAndSortedAttributes)
{
	CNode root;
	// AppendChild returns the node just added, which the parent now owns.
	CNode* config = root.AppendChild(new CNode("Config", true));
	CNode* first = config->AppendChild(new CNode("Preference", true));
	// Set in reverse order, so that the sorted output can't come from insertion order.
	first->SetAttribute("Value", "3");
	first->SetAttribute("Type", "integer");
	first->SetAttribute("Name", "a");
	CNode* group = config->AppendChild(new CNode("Group", true));
	group->AppendChild(new CNode("Item", true))->AppendChild(new CNode("A&B \"<x>\" 'y'", false));
	group->AppendChild(new CNode("Empty", true))->SetAttribute("q", "\"&'<>");
	// Text among elements is not written in the nested form.
	group->AppendChild(new CNode("\r\n\t", false));

	EXPECT_EQ(WriteToText(&root), "<Config>\r\n"
	                              "\t<Preference Name=\"a\" Type=\"integer\" Value=\"3\" />\r\n"
	                              "\t<Group>\r\n"
	                              "\t\t<Item>A&amp;B &quot;&lt;x&gt;&quot; &apos;y&apos;</Item>\r\n"
	                              "\t\t<Empty q=\"&quot;&amp;&apos;&lt;&gt;\" />\r\n"
	                              "\t</Group>\r\n"
	                              "</Config>\r\n");
}

TEST(XmlWriterTest, EmptyElementAndEmptyRoot)
{
	CNode root;
	EXPECT_EQ(WriteToText(&root), "");
	root.AppendChild(new CNode("Config", true));
	EXPECT_EQ(WriteToText(&root), "<Config />\r\n");
	// The node passed in is not written itself, only what is below it.
	CNode text("lonely", false);
	EXPECT_EQ(WriteToText(&text), "");
}

TEST(XmlWriterTest, ShortWriteThrows)
{
	CNode root;
	// An empty root gives no text, so an element is needed to cause a write.
	root.AppendChild(new CNode("Config", true));
	CFullStream stream;
	EXPECT_THROW(CWriter::WriteTree(stream, &root), std::runtime_error);
}
