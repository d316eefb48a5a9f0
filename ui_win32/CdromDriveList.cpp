/*
 * Turns the drives an enumerator reports into display texts paired with drive indexes, asking each
 * CD drive for its descriptor to name it.
 */
#include "ui_win32/CdromDriveList.h"
#include "ui_win32/StorageDescriptorParser.h"

std::vector<CCdromDriveList::ITEM> CCdromDriveList::Build(CDriveEnumerator& enumerator)
{
	std::vector<ITEM> items;
	const uint32_t mask = enumerator.GetLogicalDriveMask();
	for(int index = 0; index < 26; index++)
	{
		// Bit 0 stands for A, so a mask of 0x0C leaves C and D to be asked.
		if(!(mask & (1U << index)))
		{
			continue;
		}
		const char letter = static_cast<char>('A' + index);
		if(!enumerator.IsCdromDrive(letter))
		{
			continue;
		}
		std::string vendor;
		// Stays in place when the query fails or the descriptor has no product.
		std::string product = "(Unknown device)";
		uint8_t buffer[DESCRIPTOR_BUFFER_SIZE] = {};
		size_t returned = 0;
		if(enumerator.QueryStorageDescriptor(letter, buffer, sizeof(buffer), returned))
		{
			bool hasVendor = false;
			bool hasProduct = false;
			std::string vendorText;
			std::string productText;
			CStorageDescriptorParser::Parse(buffer, sizeof(buffer), returned, hasVendor, vendorText, hasProduct,
			                                productText);
			if(hasVendor)
			{
				vendor = vendorText + " ";
			}
			if(hasProduct)
			{
				product = productText;
			}
		}
		// The index is stored because list positions skip other drives: a lone D: is item 0 with
		// index 3.
		items.push_back(ITEM{FormatItem(std::string(1, letter) + ":\\", vendor, product), index});
	}
	return items;
}

std::string CCdromDriveList::FormatItem(const std::string& root, const std::string& vendor, const std::string& product)
{
	std::string text = root + " - " + vendor + product;
	if(text.size() > MAX_ITEM_TEXT)
	{
		text.resize(MAX_ITEM_TEXT);
	}
	return text;
}
