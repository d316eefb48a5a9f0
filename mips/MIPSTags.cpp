#include "mips/MIPSTags.h"

void CMIPSTags::InsertTag(uint32_t address, const char* text)
{
	if(text == nullptr || text[0] == 0)
	{
		m_tags.erase(address);
		return;
	}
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
