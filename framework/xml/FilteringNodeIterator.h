#pragma once

#include "framework/xml/Node.h"

namespace Framework
{
	namespace Xml
	{
		// Walks the tag children of one node whose name equals the filter,
		// ignoring case. The filter text must outlive the iterator.
		class CFilteringNodeIterator
		{
		public:
			CFilteringNodeIterator(const CNode* node, const char* filter);
			virtual ~CFilteringNodeIterator() = default;

			// The current child, null at the end.
			CNode* operator*() const;
			CFilteringNodeIterator& operator++();
			bool IsEnd() const;

		private:
			void SkipNonMatching();

			const CNode* m_node;
			const char* m_filter;
			CNode::ChildList::const_iterator m_position;
		};
	}
}
