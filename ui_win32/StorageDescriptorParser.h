#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the vendor and product texts out of a storage device descriptor as
// IOCTL_STORAGE_QUERY_PROPERTY returns it. The driver says how many bytes it
// filled: offsets and texts are taken only inside those bytes and the
// buffer, so a short or careless answer reads nothing beyond them.
class CStorageDescriptorParser
{
public:
	enum
	{
		VENDOR_ID_OFFSET_FIELD = 12,
		PRODUCT_ID_OFFSET_FIELD = 16,
		MAX_TEXT = 255,
	};

	// A text is found (and set, cut to 255 characters) only when its offset
	// is not 0 and lies inside the returned bytes; one not found is left
	// alone.
	static void Parse(const uint8_t* buffer, size_t bufferSize, size_t returned, bool& hasVendor, std::string& vendor,
	                  bool& hasProduct, std::string& product);

private:
	static bool ReadText(const uint8_t* buffer, size_t limit, size_t field, std::string& text);
};
