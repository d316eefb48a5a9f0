/*
 * Pulls two optional texts out of a raw descriptor by following the offsets stored in it, each
 * checked against one common limit.
 */
#include "ui_win32/StorageDescriptorParser.h"
#include <algorithm>

void CStorageDescriptorParser::Parse(const uint8_t* buffer, size_t bufferSize, size_t returned, bool& hasVendor,
                                     std::string& vendor, bool& hasProduct, std::string& product)
{
	// A null buffer gives a limit of 0, so ReadText fails its first check before touching it.
	const size_t limit = buffer ? std::min(bufferSize, returned) : 0;
	hasVendor = ReadText(buffer, limit, VENDOR_ID_OFFSET_FIELD, vendor);
	hasProduct = ReadText(buffer, limit, PRODUCT_ID_OFFSET_FIELD, product);
}

bool CStorageDescriptorParser::ReadText(const uint8_t* buffer, size_t limit, size_t field, std::string& text)
{
	// The vendor field needs 16 returned bytes and the product field 20.
	if(field + 4 > limit)
	{
		return false;
	}
	// The offset is stored low byte first: 36, 0, 0, 0 means 36.
	const uint32_t offset = static_cast<uint32_t>(buffer[field]) | (static_cast<uint32_t>(buffer[field + 1]) << 8) |
	                        (static_cast<uint32_t>(buffer[field + 2]) << 16) |
	                        (static_cast<uint32_t>(buffer[field + 3]) << 24);
	if(offset == 0 || offset >= limit)
	{
		return false;
	}
	// A text without its terminator ends with the returned bytes.
	const uint8_t* begin = buffer + offset;
	const uint8_t* end = std::find(begin, buffer + limit, 0);
	text.assign(begin, end);
	if(text.size() > MAX_TEXT)
	{
		text.resize(MAX_TEXT);
	}
	return true;
}
