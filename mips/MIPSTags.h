#pragma once

#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <map>
#include <string>

namespace Framework
{
	namespace Xml
	{
		class CNode;
	}
}

// An address-to-text list of a CPU context: function names or comments.
class CMIPSTags
{
public:
	typedef std::map<uint32_t, std::string> TagMap;
	typedef TagMap::const_iterator TagIterator;

	// Never raised by the list itself: whoever changes it raises it.
	boost::signals2::signal<void()> OnTagListChange;

	// A null or empty text removes the tag at the address.
	void InsertTag(uint32_t address, const char* text);
	// Null when the address has no tag. The text stays valid until the tag
	// is changed or removed.
	const char* Find(uint32_t address) const;
	void RemoveTags();

	// In ascending address order.
	TagIterator GetTagsBegin() const;
	TagIterator GetTagsEnd() const;
	size_t GetTagCount() const;

	// Appends an element of that name to the parent, with one "tag" child
	// ("address", "value") per entry in ascending address order.
	void Serialize(Framework::Xml::CNode* parent, const char* name) const;
	// Merges the "tag" children that carry both attributes into the list;
	// other children are ignored. An address that isn't hexadecimal throws
	// (what was merged before it stays).
	void Unserialize(const Framework::Xml::CNode* node);

private:
	TagMap m_tags;
};
