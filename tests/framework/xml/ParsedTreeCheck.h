#pragma once

#include <string>
#include <vector>
#include "framework/xml/Node.h"

namespace TestSupport
{
	// What the parser's byte rules allow a tree it returns to hold, whatever
	// the input: an unnamed root; parent links that match; text nodes without
	// children or attributes; element names without ' ', '<', '>' or '/'
	// (they end or close a tag, or are an error) that start with neither '!'
	// (a comment) nor '?' (a processing instruction makes no element);
	// attribute names without ' ', '=', '"', '/' or '>'. Returns the first
	// rule broken, or an empty text. Walks without recursion: parsed trees
	// may be very deep.
	inline std::string FindParsedTreeFault(const Framework::Xml::CNode* root)
	{
		if(root->IsTag() || *root->GetText() != 0 || root->GetParent() != nullptr || !root->GetAttributes().empty())
		{
			return "the root isn't an unnamed, parentless node without attributes";
		}
		std::vector<const Framework::Xml::CNode*> pending = {root};
		while(!pending.empty())
		{
			const Framework::Xml::CNode* node = pending.back();
			pending.pop_back();
			for(const auto& child : node->GetChildren())
			{
				if(child->GetParent() != node)
				{
					return "a child's parent link points elsewhere";
				}
				const std::string name = child->GetText();
				if(!child->IsTag())
				{
					if(!child->GetChildren().empty() || !child->GetAttributes().empty())
					{
						return "the text node '" + name + "' has children or attributes";
					}
					continue;
				}
				if(name.find_first_of(" <>/") != std::string::npos ||
				   (!name.empty() && (name[0] == '!' || name[0] == '?')))
				{
					return "the element name '" + name + "' can't come out of a tag";
				}
				for(const auto& attribute : child->GetAttributes())
				{
					if(attribute.first.find_first_of(" =\"/>") != std::string::npos)
					{
						return "the attribute name '" + attribute.first + "' can't come out of a tag";
					}
				}
				pending.push_back(child.get());
			}
		}
		return "";
	}
}
