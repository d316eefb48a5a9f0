/*
 * Steps through a node's children, stopping at tags with the wanted name; the constructor and the
 * increment both end in SkipNonMatching, so the position rests on a match or on the end.
 */
#include "framework/xml/FilteringNodeIterator.h"

using namespace Framework::Xml;

CFilteringNodeIterator::CFilteringNodeIterator(const CNode* node, const char* filter)
    : m_node(node)
    , m_filter(filter)
    , m_position(node->GetChildren().begin())
{
	SkipNonMatching();
}

CNode* CFilteringNodeIterator::operator*() const
{
	return IsEnd() ? nullptr : m_position->get();
}

CFilteringNodeIterator& CFilteringNodeIterator::operator++()
{
	if(!IsEnd())
	{
		++m_position;
		SkipNonMatching();
	}
	return *this;
}

bool CFilteringNodeIterator::IsEnd() const
{
	return m_position == m_node->GetChildren().end();
}

void CFilteringNodeIterator::SkipNonMatching()
{
	// The position is tested before it moves, so a matching first child is kept.
	while(!IsEnd())
	{
		const CNode* child = m_position->get();
		if(child->IsTag() && NamesEqual(child->GetText(), m_filter))
		{
			break;
		}
		++m_position;
	}
}
