#pragma once

#include <string>

// What "ps2.cdrom0.path" holds, as the binding windows show and edit it: a
// disc image path, or the device path of a physical drive (\\.\D:).
class CCdrom0Binding
{
public:
	enum KIND
	{
		KIND_IMAGE = 1,
		KIND_DEVICE = 2,
	};

	enum ACCEPT_RESULT
	{
		ACCEPTED,
		NO_IMAGE,
		NO_DRIVE,
	};

	// A value of exactly six characters starting with \\.\ is a drive; any
	// other value, the empty one included, is an image path.
	static CCdrom0Binding Parse(const std::string& value);
	// The drive root of an index (0 for A:\). Out of range gives a root that
	// names no drive.
	static std::string MakeDriveRoot(int driveIndex);
	// Whether the binding window may close with OK: an image needs a path,
	// a physical drive needs one chosen from the list.
	static ACCEPT_RESULT CheckAcceptable(KIND kind, const std::string& imagePath, int driveIndex);

	// The preference value: the image path, or \\.\ + the drive letter + ":".
	std::string Format() const;
	// "Disk Image" or "Physical Device".
	std::string GetBindingType() const;
	// The image path ("(None)" when empty) or the drive root.
	std::string GetBindingText() const;
	// 0 for A; -1 when the root has no letter.
	int GetDriveIndex() const;

	KIND kind = KIND_IMAGE;
	std::string imagePath;
	std::string driveRoot;
};
