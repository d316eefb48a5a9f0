/*
 * Converts between node data and the text stored in XML: entity escaping in both directions, and
 * "Value" attributes for integers and booleans. Both directions know the same five entities, so
 * decoding an encoded string gives it back. The writer encodes what it prints and the parser
 * decodes what it reads.
 */
#include "framework/xml/Utils.h"
#include <cstdio>
#include <cstring>

using namespace Framework::Xml;

std::string Framework::Xml::EncodeEntities(const std::string& text)
{
	std::string result;
	result.reserve(text.size());
	for(char c : text)
	{
		switch(c)
		{
		case '"':
			result += "&quot;";
			break;
		case '&':
			result += "&amp;";
			break;
		case '\'':
			result += "&apos;";
			break;
		case '<':
			result += "&lt;";
			break;
		case '>':
			result += "&gt;";
			break;
		default:
			result += c;
			break;
		}
	}
	return result;
}

std::string Framework::Xml::DecodeEntities(const std::string& text)
{
	static const struct
	{
		const char* name;
		char character;
	} entities[] = {
	    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'},
	};

	std::string result;
	result.reserve(text.size());
	size_t index = 0;
	while(index < text.size())
	{
		char c = text[index];
		if(c != '&')
		{
			result += c;
			index++;
			continue;
		}
		size_t end = text.find(';', index + 1);
		if(end == std::string::npos)
		{
			return std::string();
		}
		// In "a&lt;b" the '&' is at 1 and the ';' at 4, so the name is the 2 characters from 2,
		// "lt", and reading resumes at 5.
		std::string name = text.substr(index + 1, end - index - 1);
		bool known = false;
		for(const auto& entity : entities)
		{
			if(name == entity.name)
			{
				result += entity.character;
				known = true;
				break;
			}
		}
		if(!known)
		{
			return std::string();
		}
		index = end + 1;
	}
	return result;
}

AttributeType Framework::Xml::MakeStringAttribute(const char* name, const char* value)
{
	return AttributeType(name, value);
}

AttributeType Framework::Xml::MakeIntAttribute(int value)
{
	// Room for the longest 32-bit value, "-2147483648": 11 characters and the terminator.
	char text[16];
	snprintf(text, sizeof(text), "%i", value);
	return AttributeType("Value", text);
}

AttributeType Framework::Xml::MakeBoolAttribute(bool value)
{
	return AttributeType("Value", value ? "true" : "false");
}

bool Framework::Xml::ReadBoolAttribute(const CNode* node, bool* out)
{
	const char* value = node->GetAttribute("Value");
	if(value == nullptr || out == nullptr)
	{
		return false;
	}
	if(strcmp(value, "true") == 0)
	{
		*out = true;
	}
	else if(strcmp(value, "false") == 0)
	{
		*out = false;
	}
	return true;
}
