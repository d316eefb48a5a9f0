#pragma once

#include <string>
#include <vector>
#include "ui_win32/DriveEnumerator.h"

// The CD/DVD drives offered for cdrom0, each named by its root and what its
// descriptor says ("D:\ - VENDOR MODEL").
class CCdromDriveList
{
public:
	enum
	{
		DESCRIPTOR_BUFFER_SIZE = 512,
		MAX_ITEM_TEXT = 255,
	};

	struct ITEM
	{
		// Narrow text in the system's code page, as the descriptor gives it.
		std::string text;
		int driveIndex;
	};

	// Letters A to Z in order, CD/DVD drives only.
	static std::vector<ITEM> Build(CDriveEnumerator& enumerator);
	static std::string FormatItem(const std::string& root, const std::string& vendor, const std::string& product);
};
