/*
 * Keeps a singly linked list, sorted by rising weight, in a fixed array where links are indexes
 * and -1 ends the list. Insert claims a free node and links it in; Remove unlinks and frees it.
 * Walks test links with IsValidLink, so a damaged one ends the walk instead of leading outside the
 * array.
 */
#include <cstring>
#include "ps2/os/PS2OS.h"

// The thread schedule: its nodes live in EE RAM, where the guest can reach
// them, so every link read back is checked.

CPS2OS::CPriorityList::CPriorityList(NODE* nodes, unsigned int count)
    : m_nodes(nodes)
    , m_count(count)
{
	// Constructing over memory that already holds a schedule empties it.
	memset(m_nodes, 0, sizeof(NODE) * m_count);
	m_nodes[0].weight = 0xFFFFFFFF;
	m_nodes[0].next = -1;
	m_nodes[0].inUse = 1;
}

unsigned int CPS2OS::CPriorityList::GetCount() const
{
	return m_count;
}

bool CPS2OS::CPriorityList::IsValidLink(int32_t index) const
{
	// The range tests come first so that the inUse read stays inside the array. Index 0 fails, so
	// a link can't lead back to the head.
	return index > 0 && static_cast<uint32_t>(index) < m_count && m_nodes[index].inUse != 0;
}

const CPS2OS::CPriorityList::NODE& CPS2OS::CPriorityList::GetNode(int32_t index) const
{
	return m_nodes[IsValidLink(index) ? index : 0];
}

int32_t CPS2OS::CPriorityList::GetFirst() const
{
	return IsValidLink(m_nodes[0].next) ? m_nodes[0].next : -1;
}

int32_t CPS2OS::CPriorityList::GetNext(int32_t index) const
{
	if(!IsValidLink(index))
	{
		return -1;
	}
	int32_t next = m_nodes[index].next;
	return IsValidLink(next) ? next : -1;
}

int32_t CPS2OS::CPriorityList::AllocateNode()
{
	for(unsigned int i = 1; i < m_count; i++)
	{
		if(m_nodes[i].inUse == 0)
		{
			m_nodes[i].inUse = 1;
			return static_cast<int32_t>(i);
		}
	}
	return -1;
}

int32_t CPS2OS::CPriorityList::Insert(uint32_t value, uint32_t weight)
{
	int32_t index = AllocateNode();
	if(index == -1)
	{
		return -1;
	}
	NODE& node = m_nodes[index];
	node.value = value;
	node.weight = weight;
	int32_t previous = 0;
	for(unsigned int step = 0; step < m_count; step++)
	{
		int32_t next = m_nodes[previous].next;
		if(!IsValidLink(next) || next == index)
		{
			break;
		}
		uint32_t nextWeight = m_nodes[next].weight;
		// Equal weights are passed, so equals stay in insertion order: 20 put into 10, 20, 30
		// lands just before 30.
		if(nextWeight != 0xFFFFFFFF && nextWeight > weight)
		{
			break;
		}
		previous = next;
	}
	node.next = IsValidLink(m_nodes[previous].next) ? m_nodes[previous].next : -1;
	m_nodes[previous].next = index;
	return index;
}

void CPS2OS::CPriorityList::Remove(int32_t index)
{
	if(!IsValidLink(index))
	{
		return;
	}
	int32_t previous = 0;
	for(unsigned int step = 0; step < m_count; step++)
	{
		int32_t next = m_nodes[previous].next;
		if(next == index)
		{
			m_nodes[previous].next = m_nodes[index].next;
			break;
		}
		if(!IsValidLink(next))
		{
			break;
		}
		previous = next;
	}
	// Frees the node even if the walk didn't find it. GetNext then gives -1 for this index, so a
	// caller must fetch the next node before removing one.
	m_nodes[index].inUse = 0;
}
