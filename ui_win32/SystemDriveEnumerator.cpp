/*
 * Answers questions about the host's drives through Win32: which letters exist, whether one is a
 * CD-ROM, and what its device reports. No state is kept between calls.
 */
#include "ui_win32/SystemDriveEnumerator.h"
#include <windows.h>
#include <winioctl.h>
#include <string>

uint32_t CSystemDriveEnumerator::GetLogicalDriveMask()
{
	return GetLogicalDrives();
}

bool CSystemDriveEnumerator::IsCdromDrive(char letter)
{
	const std::wstring root = std::wstring(1, static_cast<wchar_t>(letter)) + L":\\";
	return GetDriveTypeW(root.c_str()) == DRIVE_CDROM;
}

bool CSystemDriveEnumerator::QueryStorageDescriptor(char letter, uint8_t* buffer, size_t size, size_t& returned)
{
	// 'D' gives \\.\D:, the volume device; a trailing backslash would name its root directory
	// instead.
	const std::wstring path = L"\\\\.\\" + std::wstring(1, static_cast<wchar_t>(letter)) + L":";
	HANDLE device = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
	                            FILE_FLAG_NO_BUFFERING, nullptr);
	if(device == INVALID_HANDLE_VALUE)
	{
		return false;
	}
	STORAGE_PROPERTY_QUERY query = {};
	query.PropertyId = StorageDeviceProperty;
	query.QueryType = PropertyStandardQuery;
	DWORD bytes = 0;
	const BOOL result = DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer,
	                                    static_cast<DWORD>(size), &bytes, nullptr);
	CloseHandle(device);
	// Set even when the query fails; a failed open leaves the caller's value untouched.
	returned = bytes;
	return result != FALSE;
}
