/*
 * Prints a node tree as XML by walking it recursively, one WriteNode call a node, with the depth
 * giving the indentation. All output goes through WriteText, so a short write anywhere stops the
 * walk with an exception.
 */
#include "framework/xml/Writer.h"
#include <stdexcept>
#include "framework/xml/Utils.h"

using namespace Framework;
using namespace Framework::Xml;

CWriter::CWriter(CStream& stream)
    : m_stream(stream)
{
}

void CWriter::WriteTree(CStream& stream, const CNode* node)
{
	CWriter writer(stream);
	writer.WriteNode(node, 0);
}

void CWriter::WriteNode(const CNode* node, unsigned int depth)
{
	const auto& children = node->GetChildren();
	std::string name = node->GetText();
	// The root (no name, one child) stands for the document element.
	if(name.empty() && children.size() == 1)
	{
		WriteNode(children.front().get(), depth);
		return;
	}
	// A lone text child stays on its element's line: line breaks and tabs around it would be read
	// back as part of the text.
	if(children.size() == 1 && !children.front()->IsTag())
	{
		WriteIndent(depth);
		WriteText("<" + name);
		WriteAttributes(node);
		WriteText(">" + EncodeEntities(children.front()->GetText()) + "</" + name + ">\r\n");
		return;
	}
	if(!children.empty())
	{
		WriteIndent(depth);
		WriteText("<" + name);
		WriteAttributes(node);
		WriteText(">\r\n");
		for(const auto& child : children)
		{
			WriteNode(child.get(), depth + 1);
		}
		WriteIndent(depth);
		WriteText("</" + name + ">\r\n");
		return;
	}
	// A text node with siblings ends up here and writes nothing.
	if(node->IsTag())
	{
		WriteIndent(depth);
		WriteText("<" + name);
		WriteAttributes(node);
		WriteText(" />\r\n");
	}
}

void CWriter::WriteIndent(unsigned int depth)
{
	WriteText(std::string(depth, '\t'));
}

void CWriter::WriteAttributes(const CNode* node)
{
	for(const auto& attribute : node->GetAttributes())
	{
		// Only the value is escaped; names are written as they are.
		WriteText(" " + attribute.first + "=\"" + EncodeEntities(attribute.second) + "\"");
	}
}

void CWriter::WriteText(const std::string& text)
{
	if(text.empty())
	{
		return;
	}
	if(m_stream.Write(text.data(), text.size()) != text.size())
	{
		throw std::runtime_error("Error while writing to stream.");
	}
}
