/*
 * Checks how vendor and product texts are read from a storage descriptor, and how CD drives are
 * named from them. The descriptors are built in memory; a scripted enumerator passes them to
 * CCdromDriveList::Build in place of real drives and records which letters were queried. The
 * parser tests vary the offsets and the returned byte count to reach the edges of the buffer.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "ui_win32/CdromDriveList.h"
#include "ui_win32/StorageDescriptorParser.h"

namespace
{
	// A STORAGE_DEVICE_DESCRIPTOR: the vendor offset at byte 12, the product
	// offset at byte 16, texts wherever the offsets say.
	std::vector<uint8_t> MakeDescriptor(size_t size, uint32_t vendorOffset, uint32_t productOffset)
	{
		std::vector<uint8_t> bytes(size, 0);
		auto put = [&](size_t at, uint32_t value)
		{
			// Stores the low byte first, as Windows keeps these fields: 48 becomes 30 00 00 00 in
			// hexadecimal.
			for(int i = 0; i < 4; i++)
			{
				bytes[at + i] = static_cast<uint8_t>(value >> (i * 8));
			}
		};
		put(0, 1);
		put(4, static_cast<uint32_t>(size));
		put(12, vendorOffset);
		put(16, productOffset);
		return bytes;
	}

	// The caller must leave room, since the copy isn't checked against the vector's size. Without
	// the terminator a text can run right up to the end of the buffer.
	void PutText(std::vector<uint8_t>& bytes, size_t at, const char* text, bool terminate = true)
	{
		memcpy(bytes.data() + at, text, strlen(text) + (terminate ? 1 : 0));
	}

	struct PARSED
	{
		// The "-" shows whether the parser touched a text: one that isn't found must leave it in
		// place.
		bool hasVendor = false;
		std::string vendor = "-";
		bool hasProduct = false;
		std::string product = "-";
	};

	PARSED Parse(const std::vector<uint8_t>& bytes, size_t returned)
	{
		PARSED parsed;
		CStorageDescriptorParser::Parse(bytes.data(), bytes.size(), returned, parsed.hasVendor, parsed.vendor,
		                                parsed.hasProduct, parsed.product);
		return parsed;
	}

	class CScriptedDriveEnumerator : public CDriveEnumerator
	{
	public:
		struct DRIVE
		{
			bool cdrom;
			// Empty: the drive can't be opened or queried.
			std::vector<uint8_t> descriptor;
			size_t returned;
		};

		uint32_t GetLogicalDriveMask() override
		{
			uint32_t mask = 0;
			for(const auto& drive : drives)
			{
				// A is bit 0, so the drives C, D, E and G give 0x5C.
				mask |= 1U << (drive.first - 'A');
			}
			return mask;
		}
		bool IsCdromDrive(char letter) override
		{
			return drives.at(letter).cdrom;
		}
		bool QueryStorageDescriptor(char letter, uint8_t* buffer, size_t size, size_t& returned) override
		{
			// Recorded before the empty check, so a drive whose query fails is listed too.
			queried.push_back(letter);
			const DRIVE& drive = drives.at(letter);
			if(drive.descriptor.empty())
			{
				return false;
			}
			EXPECT_EQ(512U, size);
			memcpy(buffer, drive.descriptor.data(), std::min(size, drive.descriptor.size()));
			returned = drive.returned;
			return true;
		}

		std::map<char, DRIVE> drives;
		std::string queried;
	};
}

TEST(StorageDescriptorParserTest, TextsComeFromOffsetsInsideTheReturnedBytes)
{
	auto bytes = MakeDescriptor(64, 40, 48);
	PutText(bytes, 40, "VENDOR");
	PutText(bytes, 48, "MODEL");
	PARSED whole = Parse(bytes, 64);
	EXPECT_TRUE(whole.hasVendor);
	EXPECT_EQ("VENDOR", whole.vendor);
	EXPECT_TRUE(whole.hasProduct);
	EXPECT_EQ("MODEL", whole.product);

	// Only 45 bytes came back: the product's offset lies outside them, and
	// the vendor ends with them.
	PARSED cut = Parse(bytes, 45);
	// The vendor starts at 40, so bytes 40 to 44 are left of it.
	EXPECT_TRUE(cut.hasVendor);
	EXPECT_EQ("VENDO", cut.vendor);
	EXPECT_FALSE(cut.hasProduct);
	EXPECT_EQ("-", cut.product);

	// The offset fields themselves must be among the returned bytes.
	PARSED header = Parse(bytes, 18);
	// The product field fills bytes 16 to 19, so 18 bytes cut it in half.
	EXPECT_FALSE(header.hasVendor);
	EXPECT_FALSE(header.hasProduct);
	PARSED vendorFieldOnly = Parse(bytes, 16);
	EXPECT_FALSE(vendorFieldOnly.hasVendor);
}

TEST(StorageDescriptorParserTest, ZeroOrFarOffsetsAndUnterminatedTexts)
{
	// A count larger than the buffer is held to the buffer.
	auto bytes = MakeDescriptor(32, 0, 24);
	// The eight letters fill bytes 24 to 31, the last of the buffer, so only its end can stop the
	// text.
	PutText(bytes, 24, "ABCDEFGH", false);
	PARSED parsed = Parse(bytes, 512);
	EXPECT_FALSE(parsed.hasVendor);
	EXPECT_TRUE(parsed.hasProduct);
	EXPECT_EQ("ABCDEFGH", parsed.product);

	// 32 is the first offset past the end; 0xFFFFFFF0 would wrap round to a small number if 16 or
	// more were added in 32 bits.
	auto far = MakeDescriptor(32, 32, 0xFFFFFFF0);
	PARSED farParsed = Parse(far, 32);
	EXPECT_FALSE(farParsed.hasVendor);
	EXPECT_FALSE(farParsed.hasProduct);

	// A text is cut to 255 characters.
	auto longText = MakeDescriptor(400, 20, 0);
	memset(longText.data() + 20, 'x', 300);
	PARSED longParsed = Parse(longText, 400);
	EXPECT_EQ(std::string(255, 'x'), longParsed.vendor);
}

TEST(CdromDriveListTest, CdDrivesAreNamedByRootVendorAndProduct)
{
	CScriptedDriveEnumerator enumerator;
	auto descriptor = MakeDescriptor(64, 40, 48);
	PutText(descriptor, 40, "VENDOR");
	PutText(descriptor, 48, "MODEL");
	auto productOnly = MakeDescriptor(64, 0, 48);
	PutText(productOnly, 48, "DRIVE");
	enumerator.drives['C'] = {false, {}, 0};
	enumerator.drives['D'] = {true, descriptor, 64};
	enumerator.drives['E'] = {true, {}, 0};
	enumerator.drives['G'] = {true, productOnly, 64};

	const auto items = CCdromDriveList::Build(enumerator);
	ASSERT_EQ(3U, items.size());
	EXPECT_EQ("D:\\ - VENDOR MODEL", items[0].text);
	// The index follows the letter, not the place in the list: D, E and G give 3, 4 and 6.
	EXPECT_EQ(3, items[0].driveIndex);
	EXPECT_EQ("E:\\ - (Unknown device)", items[1].text);
	EXPECT_EQ(4, items[1].driveIndex);
	EXPECT_EQ("G:\\ - DRIVE", items[2].text);
	EXPECT_EQ(6, items[2].driveIndex);
	// The hard disk is never opened.
	EXPECT_EQ("DEG", enumerator.queried);
}

TEST(CdromDriveListTest, ItemTextIsCutTo255Characters)
{
	const std::string text = CCdromDriveList::FormatItem("D:\\", std::string(255, 'v') + " ", "p");
	EXPECT_EQ(255U, text.size());
	EXPECT_EQ("D:\\ - vvv", text.substr(0, 9));
}
