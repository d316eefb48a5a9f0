/*
 * Checks how a stored CD-ROM value becomes a binding and goes back to text. Each table row runs
 * through Parse, the display texts and Format, so opening and saving a value changes nothing but
 * the case of a drive letter. The other tests tie drive letters to indices and check which choices
 * may be accepted.
 */
#include <gtest/gtest.h>
#include <string>
#include "ui_win32/Cdrom0Binding.h"

namespace
{
	struct PARSECASE
	{
		const char* value;
		CCdrom0Binding::KIND kind;
		const char* type;
		const char* text;
		// What saving it unchanged writes.
		const char* saved;
	};

	// A device is exactly the prefix, one letter and a colon; the near misses must stay images and
	// keep their text untouched.
	const PARSECASE PARSE_CASES[] = {
	    {"\\\\.\\e:", CCdrom0Binding::KIND_DEVICE, "Physical Device", "E:\\", "\\\\.\\E:"},
	    {"\\\\.\\D:", CCdrom0Binding::KIND_DEVICE, "Physical Device", "D:\\", "\\\\.\\D:"},
	    {"", CCdrom0Binding::KIND_IMAGE, "Disk Image", "(None)", ""},
	    // Six characters, but not a device path.
	    {"C:\\a.b", CCdrom0Binding::KIND_IMAGE, "Disk Image", "C:\\a.b", "C:\\a.b"},
	    // The device prefix with a longer tail is a file name.
	    {"\\\\.\\D:x", CCdrom0Binding::KIND_IMAGE, "Disk Image", "\\\\.\\D:x", "\\\\.\\D:x"},
	    {"\\\\.\\", CCdrom0Binding::KIND_IMAGE, "Disk Image", "\\\\.\\", "\\\\.\\"},
	    {"C:\\games\\disc.iso", CCdrom0Binding::KIND_IMAGE, "Disk Image", "C:\\games\\disc.iso", "C:\\games\\disc.iso"},
	};
}

TEST(Cdrom0BindingTest, ValueParsesIntoKindTextsAndSavesBack)
{
	for(const auto& item : PARSE_CASES)
	{
		const CCdrom0Binding binding = CCdrom0Binding::Parse(item.value);
		EXPECT_EQ(item.kind, binding.kind) << item.value;
		EXPECT_EQ(item.type, binding.GetBindingType()) << item.value;
		EXPECT_EQ(item.text, binding.GetBindingText()) << item.value;
		EXPECT_EQ(item.saved, binding.Format()) << item.value;
	}
}

TEST(Cdrom0BindingTest, DriveIndexAndRootMeetAtTheLetter)
{
	EXPECT_EQ("A:\\", CCdrom0Binding::MakeDriveRoot(0));
	EXPECT_EQ("Z:\\", CCdrom0Binding::MakeDriveRoot(25));
	// The letter is counted from A, so e gives 4; an image has no drive and gives -1.
	EXPECT_EQ(4, CCdrom0Binding::Parse("\\\\.\\e:").GetDriveIndex());
	EXPECT_EQ(-1, CCdrom0Binding::Parse("disc.iso").GetDriveIndex());

	CCdrom0Binding binding;
	binding.kind = CCdrom0Binding::KIND_DEVICE;
	binding.driveRoot = CCdrom0Binding::MakeDriveRoot(3);
	// Index 3 gives the root "D:\", and Format drops its last backslash.
	EXPECT_EQ("\\\\.\\D:", binding.Format());
}

TEST(Cdrom0BindingTest, OkNeedsAnImagePathOrAChosenDrive)
{
	using B = CCdrom0Binding;
	// The valid index 3 doesn't help: an image is judged by its path alone.
	EXPECT_EQ(B::NO_IMAGE, B::CheckAcceptable(B::KIND_IMAGE, "", 3));
	EXPECT_EQ(B::ACCEPTED, B::CheckAcceptable(B::KIND_IMAGE, "disc.iso", -1));
	EXPECT_EQ(B::ACCEPTED, B::CheckAcceptable(B::KIND_DEVICE, "", 0));
	EXPECT_EQ(B::ACCEPTED, B::CheckAcceptable(B::KIND_DEVICE, "", 25));
	// An empty drive list leaves no drive: "\\.\@:" must never be stored.
	EXPECT_EQ(B::NO_DRIVE, B::CheckAcceptable(B::KIND_DEVICE, "disc.iso", -1));
	// 25 is Z, so 26 is the first index without a letter.
	EXPECT_EQ(B::NO_DRIVE, B::CheckAcceptable(B::KIND_DEVICE, "", 26));
}
