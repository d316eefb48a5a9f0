/*
 * Compares file names after reducing both sides to a bare form, so a version or closing dot on
 * either side makes no difference.
 */
#include "ps2/disc/ISO9660_Names.h"

namespace
{
	char LowerAscii(char character)
	{
		return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a') : character;
	}
}

bool ISO9660::Names::EqualIgnoringCase(const std::string& first, const std::string& second)
{
	if(first.size() != second.size())
	{
		return false;
	}
	for(size_t i = 0; i < first.size(); i++)
	{
		if(LowerAscii(first[i]) != LowerAscii(second[i]))
		{
			return false;
		}
	}
	return true;
}

std::string ISO9660::Names::WithoutVersion(const std::string& name)
{
	std::string result = name;
	size_t separator = result.rfind(';');
	// Only digits, or nothing, may follow the last ';' for it to be cut: "A;12" becomes "A", but
	// "A;B" stays whole.
	if(separator != std::string::npos && result.find_first_not_of("0123456789", separator + 1) == std::string::npos)
	{
		result.erase(separator);
	}
	// Comes after the version is cut, since only then is the dot of "README.;1" the last
	// character.
	if(!result.empty() && result.back() == '.')
	{
		result.pop_back();
	}
	return result;
}

bool ISO9660::Names::FileNameMatches(const std::string& recordName, const std::string& wanted)
{
	// An empty name (a path ending in a separator) names no file.
	std::string name = WithoutVersion(wanted);
	return !name.empty() && EqualIgnoringCase(WithoutVersion(recordName), name);
}
