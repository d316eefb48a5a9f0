#pragma once

#include <cstddef>
#include <cstdint>

// The host's drives as the cdrom0 binding window asks about them: the
// system answers in the program, tests script their own drives.
class CDriveEnumerator
{
public:
	virtual ~CDriveEnumerator() = default;

	// Bit 0 for A: and so on.
	virtual uint32_t GetLogicalDriveMask() = 0;
	virtual bool IsCdromDrive(char letter) = 0;
	// Opens the drive and asks for its storage device descriptor; false when
	// it can't be opened or queried. returned: the bytes the driver filled.
	virtual bool QueryStorageDescriptor(char letter, uint8_t* buffer, size_t size, size_t& returned) = 0;
};
