#pragma once

#include "framework/Stream.h"
#include "framework/xml/Node.h"

namespace Framework
{
	namespace Xml
	{
		// Writes a tree as tab-indented lines ending in CR LF, attributes in
		// name order, without a declaration. A short write throws.
		class CWriter
		{
		public:
			static void WriteTree(CStream& stream, const CNode* node);

		private:
			explicit CWriter(CStream& stream);

			void WriteNode(const CNode* node, unsigned int depth);
			void WriteIndent(unsigned int depth);
			void WriteAttributes(const CNode* node);
			void WriteText(const std::string& text);

			CStream& m_stream;
		};
	}
}
