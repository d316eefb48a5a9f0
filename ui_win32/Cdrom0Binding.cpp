/*
 * Converts the cdrom0 setting between its stored string and a record of kind, image path and drive
 * root. Parse and Format are the two directions, and the drive index helpers link the root to a
 * list of letters.
 */
#include "ui_win32/Cdrom0Binding.h"
#include <cctype>

namespace
{
	const char* const DEVICE_PREFIX = "\\\\.\\";
	const size_t DEVICE_VALUE_LENGTH = 6;
}

CCdrom0Binding CCdrom0Binding::Parse(const std::string& value)
{
	CCdrom0Binding binding;
	if(value.size() == DEVICE_VALUE_LENGTH && value.compare(0, 4, DEVICE_PREFIX) == 0)
	{
		binding.kind = KIND_DEVICE;
		binding.driveRoot = std::string(1, static_cast<char>(toupper(static_cast<unsigned char>(value[4])))) + ":\\";
	}
	else
	{
		binding.kind = KIND_IMAGE;
		binding.imagePath = value;
	}
	return binding;
}

std::string CCdrom0Binding::MakeDriveRoot(int driveIndex)
{
	return std::string(1, static_cast<char>(driveIndex + 'A')) + ":\\";
}

CCdrom0Binding::ACCEPT_RESULT CCdrom0Binding::CheckAcceptable(KIND kind, const std::string& imagePath, int driveIndex)
{
	if(kind == KIND_IMAGE)
	{
		return imagePath.empty() ? NO_IMAGE : ACCEPTED;
	}
	// Without a drive the value would name the character before A.
	return (driveIndex < 0 || driveIndex >= 26) ? NO_DRIVE : ACCEPTED;
}

std::string CCdrom0Binding::Format() const
{
	if(kind == KIND_DEVICE)
	{
		// '@' is the character before 'A', so a missing root is written just as MakeDriveRoot(-1)
		// would have it.
		const char letter = driveRoot.empty() ? '@' : driveRoot[0];
		return std::string(DEVICE_PREFIX) + letter + ":";
	}
	return imagePath;
}

std::string CCdrom0Binding::GetBindingType() const
{
	return kind == KIND_DEVICE ? "Physical Device" : "Disk Image";
}

std::string CCdrom0Binding::GetBindingText() const
{
	if(kind == KIND_DEVICE)
	{
		return driveRoot;
	}
	return imagePath.empty() ? "(None)" : imagePath;
}

int CCdrom0Binding::GetDriveIndex() const
{
	return driveRoot.empty() ? -1 : driveRoot[0] - 'A';
}
