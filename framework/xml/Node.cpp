/*
 * Holds an XML tree of elements and text in which each node owns its children and points back to
 * its parent. AppendChild keeps the two directions in step. Lookups go down through direct
 * children and return borrowed pointers that last no longer than the tree.
 */
#include "framework/xml/Node.h"
#include <vector>

using namespace Framework::Xml;

namespace
{
	char ToLower(char c)
	{
		return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
	}
}

bool Framework::Xml::NamesEqual(const char* first, const char* second)
{
	while(*first != 0 && ToLower(*first) == ToLower(*second))
	{
		first++;
		second++;
	}
	// The loop stops at a difference or at the end of the first name; comparing once more tells
	// them apart: "ab" against "abc" stops at 0 against 'c', so false.
	return ToLower(*first) == ToLower(*second);
}

CNode::CNode() = default;

CNode::CNode(const char* name, bool isTag)
    : m_text(name)
    , m_isTag(isTag)
{
}

CNode::~CNode()
{
	// A parsed document may nest very deeply; take the subtree apart level by
	// level instead of recursing once per level.
	std::vector<std::unique_ptr<CNode>> pending;
	for(auto& child : m_children)
	{
		pending.push_back(std::move(child));
	}
	m_children.clear();
	while(!pending.empty())
	{
		// The children are moved out before the node dies at the end of this pass, so its own
		// destructor finds an empty list and goes no deeper.
		std::unique_ptr<CNode> node = std::move(pending.back());
		pending.pop_back();
		for(auto& child : node->m_children)
		{
			pending.push_back(std::move(child));
		}
		node->m_children.clear();
	}
}

CNode* CNode::AppendChild(CNode* child)
{
	// The child must come from new and have no other owner: the list deletes it.
	child->m_parent = this;
	m_children.emplace_back(child);
	return child;
}

void CNode::SetAttribute(const char* name, const char* value)
{
	m_attributes[name] = value;
}

const char* CNode::GetAttribute(const char* name) const
{
	auto attribute = m_attributes.find(name);
	if(attribute == m_attributes.end())
	{
		return nullptr;
	}
	return attribute->second.c_str();
}

const char* CNode::GetChildText() const
{
	if(m_children.size() != 1)
	{
		return nullptr;
	}
	return m_children.front()->GetText();
}

CNode* CNode::FindChild(const char* name) const
{
	for(const auto& child : m_children)
	{
		if(child->m_isTag && NamesEqual(child->m_text.c_str(), name))
		{
			return child.get();
		}
	}
	return nullptr;
}

CNode* CNode::FindNodeByPath(const char* path) const
{
	NodeList nodes = FindNodesByPath(path);
	return nodes.empty() ? nullptr : nodes.front();
}

CNode::NodeList CNode::FindNodesByPath(const char* path) const
{
	NodeList result;
	const CNode* node = this;
	std::string remaining(path);
	while(true)
	{
		// For "a/b/c" the loop descends into the first a, then its first b, and leaves "c" to be
		// matched against every child below.
		size_t separator = remaining.find('/');
		if(separator == std::string::npos)
		{
			break;
		}
		node = node->FindChild(remaining.substr(0, separator).c_str());
		if(node == nullptr)
		{
			return result;
		}
		remaining.erase(0, separator + 1);
	}
	for(const auto& child : node->m_children)
	{
		if(child->m_isTag && NamesEqual(child->m_text.c_str(), remaining.c_str()))
		{
			result.push_back(child.get());
		}
	}
	return result;
}

const char* CNode::GetText() const
{
	return m_text.c_str();
}

bool CNode::IsTag() const
{
	return m_isTag;
}

CNode* CNode::GetParent() const
{
	return m_parent;
}

const CNode::ChildList& CNode::GetChildren() const
{
	return m_children;
}

const CNode::AttributeList& CNode::GetAttributes() const
{
	return m_attributes;
}
