#pragma once

#include "ui_win32/DriveEnumerator.h"

// The host's drives through Win32: the logical-drive mask, the drive type
// and the storage property query on the drive's device path.
class CSystemDriveEnumerator : public CDriveEnumerator
{
public:
	uint32_t GetLogicalDriveMask() override;
	bool IsCdromDrive(char letter) override;
	bool QueryStorageDescriptor(char letter, uint8_t* buffer, size_t size, size_t& returned) override;
};
