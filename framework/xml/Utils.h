#pragma once

#include <string>
#include <utility>
#include "framework/xml/Node.h"

namespace Framework
{
	namespace Xml
	{
		typedef std::pair<std::string, std::string> AttributeType;

		// The five predefined entities; every other byte passes unchanged.
		std::string EncodeEntities(const std::string& text);
		// An unknown entity, or an '&' without a later ';', gives "".
		std::string DecodeEntities(const std::string& text);

		AttributeType MakeStringAttribute(const char* name, const char* value);
		// ("Value", decimal text).
		AttributeType MakeIntAttribute(int value);
		// ("Value", "true" or "false").
		AttributeType MakeBoolAttribute(bool value);
		// Reads "Value": true when it exists (and out isn't null); "true" and
		// "false" set out, any other text leaves it unchanged.
		bool ReadBoolAttribute(const CNode* node, bool* out);
	}
}
