#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "framework/Stream.h"
#include "framework/xml/Node.h"

namespace Framework
{
	namespace Xml
	{
		// Reads the dialect CWriter writes plus common hand-written forms; no
		// declaration handling, namespaces, CDATA or character references.
		class CParser
		{
		public:
			// The whole document, owned by the caller, or null on a syntax error.
			// Stream failures propagate.
			static CNode* Parse(CStream& stream);

		private:
			enum STATE
			{
				STATE_TEXT,
				STATE_TAG,
				STATE_ATTRIBUTE_NAME,
				STATE_ATTRIBUTE_VALUE,
				STATE_COMMENT,
			};

			typedef std::pair<std::string, std::string> AttributePair;

			explicit CParser(CNode* root);

			bool ProcessByte(char byte);
			bool ProcessText(char byte);
			bool ProcessTag(char byte);
			bool ProcessAttributeName(char byte);
			bool ProcessAttributeValue(char byte);
			bool ProcessComment(char byte);
			bool EndTag();

			CNode* m_node;
			STATE m_state = STATE_TEXT;
			std::string m_text;
			std::string m_tagName;
			std::string m_attributeName;
			std::string m_attributeValue;
			std::vector<AttributePair> m_attributes;
			bool m_isClosing = false;
		};
	}
}
