/*
 * Keeps one text per address in an ordered map and moves the list to and from XML. Both manual
 * edits and loading go through InsertTag, so its rule for empty texts applies to both.
 */
#include "mips/MIPSTags.h"
#include "framework/xml/FilteringNodeIterator.h"
#include "framework/xml/Node.h"
#include "mips/HexString.h"

void CMIPSTags::InsertTag(uint32_t address, const char* text)
{
	if(text == nullptr || text[0] == 0)
	{
		m_tags.erase(address);
		return;
	}
	// An existing tag at the address is replaced.
	m_tags[address] = text;
}

const char* CMIPSTags::Find(uint32_t address) const
{
	auto position = m_tags.find(address);
	return (position == m_tags.end()) ? nullptr : position->second.c_str();
}

void CMIPSTags::RemoveTags()
{
	m_tags.clear();
}

CMIPSTags::TagIterator CMIPSTags::GetTagsBegin() const
{
	return m_tags.begin();
}

CMIPSTags::TagIterator CMIPSTags::GetTagsEnd() const
{
	return m_tags.end();
}

size_t CMIPSTags::GetTagCount() const
{
	return m_tags.size();
}

void CMIPSTags::Serialize(Framework::Xml::CNode* parent, const char* name) const
{
	auto list = new Framework::Xml::CNode(name, true);
	parent->AppendChild(list);
	for(const auto& tag : m_tags)
	{
		auto node = new Framework::Xml::CNode("tag", true);
		// Written as hexadecimal text, which Unserialize reads back with ParseHexString.
		node->SetAttribute("address", FormatHexString(tag.first, 8).c_str());
		node->SetAttribute("value", tag.second.c_str());
		list->AppendChild(node);
	}
}

void CMIPSTags::Unserialize(const Framework::Xml::CNode* node)
{
	for(Framework::Xml::CFilteringNodeIterator child(node, "tag"); !child.IsEnd(); ++child)
	{
		const char* address = (*child)->GetAttribute("address");
		const char* value = (*child)->GetAttribute("value");
		if(address == nullptr || value == nullptr)
		{
			continue;
		}
		// Loading overrides what is there: a later duplicate address wins, and an empty value
		// erases a tag already in the list.
		InsertTag(ParseHexString(address), value);
	}
}
