/*
 * Builds a node tree from XML fed one byte at a time to a state machine. Parse reads blocks and
 * hands each byte to ProcessByte, which calls the function for the current state; false from any
 * of them ends the parse. Text, names and attributes collect in members until EndTag turns a
 * finished tag into a new node, a step into it or a step back to the parent.
 */
#include "framework/xml/Parser.h"
#include "framework/xml/Utils.h"

using namespace Framework;
using namespace Framework::Xml;

CParser::CParser(CNode* root)
    : m_node(root)
{
}

CNode* CParser::Parse(CStream& stream)
{
	std::unique_ptr<CNode> root(new CNode());
	CParser parser(root.get());
	// The whole stream is the document, so reading ahead in blocks sees
	// exactly the bytes a byte-by-byte reader would.
	char buffer[4096];
	while(true)
	{
		uint64_t count = stream.Read(buffer, sizeof(buffer));
		if(count == 0)
		{
			break;
		}
		for(uint64_t i = 0; i < count; i++)
		{
			if(!parser.ProcessByte(buffer[i]))
			{
				// The partial tree goes with the unique_ptr.
				return nullptr;
			}
		}
		if(stream.IsEOF())
		{
			break;
		}
	}
	return root.release();
}

bool CParser::ProcessByte(char byte)
{
	switch(m_state)
	{
	case STATE_TEXT:
		return ProcessText(byte);
	case STATE_TAG:
		return ProcessTag(byte);
	case STATE_ATTRIBUTE_NAME:
		return ProcessAttributeName(byte);
	case STATE_ATTRIBUTE_VALUE:
		return ProcessAttributeValue(byte);
	case STATE_COMMENT:
		return ProcessComment(byte);
	}
	return false;
}

bool CParser::ProcessText(char byte)
{
	if(byte != '<')
	{
		m_text += byte;
		return true;
	}
	if(!m_text.empty())
	{
		// White space between tags is text too and becomes a node of its own.
		m_node->AppendChild(new CNode(DecodeEntities(m_text).c_str(), false));
		m_text.clear();
	}
	m_tagName.clear();
	m_isClosing = false;
	m_state = STATE_TAG;
	return true;
}

bool CParser::ProcessTag(char byte)
{
	switch(byte)
	{
	case ' ':
		m_attributeName.clear();
		m_state = STATE_ATTRIBUTE_NAME;
		return true;
	case '!':
		if(m_tagName.empty())
		{
			m_state = STATE_COMMENT;
		}
		else
		{
			m_tagName += byte;
		}
		return true;
	case '/':
		m_isClosing = true;
		return true;
	case '<':
		return false;
	case '>':
		m_state = STATE_TEXT;
		return EndTag();
	default:
		m_tagName += byte;
		return true;
	}
}

bool CParser::ProcessAttributeName(char byte)
{
	switch(byte)
	{
	case ' ':
		// No white space is allowed between a name and its '='.
		return m_attributeName.empty();
	case '=':
		return true;
	case '"':
		m_attributeValue.clear();
		m_state = STATE_ATTRIBUTE_VALUE;
		return true;
	case '/':
	case '>':
		m_state = STATE_TAG;
		// The same byte is handed on, so a slash or bracket after attributes acts as it would
		// right after the name.
		return ProcessTag(byte);
	default:
		m_attributeName += byte;
		return true;
	}
}

bool CParser::ProcessAttributeValue(char byte)
{
	if(byte != '"')
	{
		m_attributeValue += byte;
		return true;
	}
	m_attributes.emplace_back(m_attributeName, DecodeEntities(m_attributeValue));
	m_attributeName.clear();
	m_state = STATE_ATTRIBUTE_NAME;
	return true;
}

bool CParser::ProcessComment(char byte)
{
	// m_text was emptied before the tag began and now collects the comment, so that its last two
	// characters can be tested for the dashes.
	if(byte == '>' && m_text.size() >= 2 && m_text.compare(m_text.size() - 2, 2, "--") == 0)
	{
		m_text.clear();
		m_state = STATE_TEXT;
		return true;
	}
	m_text += byte;
	return true;
}

bool CParser::EndTag()
{
	// A processing instruction (the declaration) makes nothing; its
	// attributes go to the next element.
	if(!m_tagName.empty() && m_tagName[0] == '?')
	{
		return true;
	}
	if(m_isClosing && NamesEqual(m_tagName.c_str(), m_node->GetText()))
	{
		// "</>" would close the unnamed root and leave nothing to append to.
		if(m_node->GetParent() == nullptr)
		{
			return false;
		}
		m_node = m_node->GetParent();
		return true;
	}
	CNode* element = m_node->AppendChild(new CNode(m_tagName.c_str(), true));
	for(const auto& attribute : m_attributes)
	{
		element->SetAttribute(attribute.first.c_str(), attribute.second.c_str());
	}
	// Cleared so that the next element does not inherit them.
	m_attributes.clear();
	// A self-closing element is added but not entered; an open one becomes the parent of what
	// follows.
	if(!m_isClosing)
	{
		m_node = element;
	}
	return true;
}
