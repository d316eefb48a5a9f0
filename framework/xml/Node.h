#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

namespace Framework
{
	namespace Xml
	{
		// An element (tag) or a text node of a document. A node owns its
		// children; the root the parser fills has no name and is not a tag.
		class CNode
		{
		public:
			typedef std::map<std::string, std::string> AttributeList;
			typedef std::list<std::unique_ptr<CNode>> ChildList;
			typedef std::list<CNode*> NodeList;

			CNode();
			CNode(const char* name, bool isTag);
			virtual ~CNode();

			CNode(const CNode&) = delete;
			CNode& operator=(const CNode&) = delete;

			// Takes ownership of child and returns it.
			CNode* AppendChild(CNode* child);

			void SetAttribute(const char* name, const char* value);
			// Null when absent; the name is case-sensitive.
			const char* GetAttribute(const char* name) const;

			// The text of the only child (an element child gives its name);
			// null unless there is exactly one child.
			const char* GetChildText() const;

			// The first tag child of that name, ignoring case.
			CNode* FindChild(const char* name) const;
			// Names separated by '/': each level but the last follows the first
			// match only; the last gives every match (or the first).
			CNode* FindNodeByPath(const char* path) const;
			NodeList FindNodesByPath(const char* path) const;

			const char* GetText() const;
			bool IsTag() const;
			CNode* GetParent() const;
			const ChildList& GetChildren() const;
			const AttributeList& GetAttributes() const;

		private:
			std::string m_text;
			CNode* m_parent = nullptr;
			bool m_isTag = false;
			ChildList m_children;
			AttributeList m_attributes;
		};

		// ASCII comparison ignoring case, the one the lookups use.
		bool NamesEqual(const char* first, const char* second);
	}
}
