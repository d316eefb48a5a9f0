/*
 * Tests a read stream that fetches a device sector by sector and keeps the last sector it read. A
 * temporary file with a computable byte pattern plays the device, so any offset can be checked
 * without keeping a copy. Patching the file behind the stream's back shows whether a read came
 * from the held sector or from the device. Invalid handles cover the cases where no device is
 * needed.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/win32/VolumeStream.h"

using Framework::Win32::CVolumeStream;

namespace
{
	// A plain file stands in for the drive: same handle calls, known bytes.
	class SectorFile
	{
	public:
		// GetTempFileNameW with 0 picks a unique name and creates the file, which Patch then fills
		// from the start.
		explicit SectorFile(size_t size)
		{
			wchar_t directory[MAX_PATH];
			GetTempPathW(MAX_PATH, directory);
			wchar_t name[MAX_PATH];
			GetTempFileNameW(directory, L"vol", 0, name);
			m_path = name;
			std::vector<uint8_t> bytes(size);
			for(size_t i = 0; i < size; i++)
			{
				// i * 7 alone repeats after 256 bytes, so all 2048-byte sectors would look alike;
				// the shift adds the sector number. Offset 0 gives 0, offset 2048 gives 1.
				// Expected must use the same formula.
				bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
			}
			Patch(0, bytes);
		}
		~SectorFile()
		{
			// Fails while a handle from OpenForReading is open, as those do not share delete
			// access. The tests declare the stream after the file, so the stream is destroyed
			// first.
			DeleteFileW(m_path.c_str());
		}
		HANDLE OpenForReading() const
		{
			return CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
			                   FILE_ATTRIBUTE_NORMAL, nullptr);
		}
		void Patch(uint32_t offset, const std::vector<uint8_t>& bytes) const
		{
			// OPEN_ALWAYS keeps existing contents, so bytes outside the patch survive. The share
			// flags here and in OpenForReading let both handles be open at once.
			HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
			                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
			SetFilePointer(file, offset, nullptr, FILE_BEGIN);
			DWORD written = 0;
			WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
			CloseHandle(file);
		}
		static uint8_t Expected(size_t i)
		{
			return static_cast<uint8_t>(i * 7 + (i >> 11));
		}

	private:
		std::wstring m_path;
	};
}

TEST(VolumeStreamTest, ReadAcrossASectorBoundary)
{
	SectorFile file(3 * 2048);
	CVolumeStream stream(file.OpenForReading());
	stream.Seek(2000, Framework::FromStart);
	uint8_t buffer[100];
	// Sector 0 ends at 2048, so 48 bytes come from it and 52 from sector 1.
	EXPECT_EQ(100u, stream.Read(buffer, sizeof(buffer)));
	for(size_t i = 0; i < sizeof(buffer); i++)
	{
		ASSERT_EQ(SectorFile::Expected(2000 + i), buffer[i]) << i;
	}
	EXPECT_EQ(2100u, stream.Tell());
	EXPECT_FALSE(stream.IsEOF());
}

TEST(VolumeStreamTest, ReadsWithinTheHeldSectorDoNotTouchTheDevice)
{
	SectorFile file(3 * 2048);
	CVolumeStream stream(file.OpenForReading());
	stream.Seek(2048, Framework::FromStart);
	uint8_t buffer[16];
	stream.Read(buffer, 4);
	// Offset 2100 lies in sector 1 (2048 to 4095), which the read above has loaded. The stream
	// must still give the old byte, 0x6D, not 0xEE.
	file.Patch(2100, std::vector<uint8_t>(16, 0xEE));
	stream.Seek(2100, Framework::FromStart);
	stream.Read(buffer, sizeof(buffer));
	EXPECT_EQ(SectorFile::Expected(2100), buffer[0]);
	// Another sector is read from the device again.
	file.Patch(10, std::vector<uint8_t>(16, 0xEE));
	stream.Seek(10, Framework::FromStart);
	stream.Read(buffer, sizeof(buffer));
	EXPECT_EQ(0xEE, buffer[0]);
}

TEST(VolumeStreamTest, FailedDeviceReadIsReportedAndNotCached)
{
	SectorFile file(2048);
	CVolumeStream stream(file.OpenForReading());
	uint8_t buffer[8];
	EXPECT_EQ(8u, stream.Read(buffer, sizeof(buffer)));
	// Past the end of the device: nothing, not the previous sector's bytes.
	stream.Seek(2048 + 16, Framework::FromStart);
	// A marker value, to show that a failed read leaves the caller's buffer alone.
	std::fill(std::begin(buffer), std::end(buffer), 0x55);
	EXPECT_EQ(0u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_EQ(0x55, buffer[0]);
	// A read crossing into the missing sector stops at the boundary.
	stream.Seek(2044, Framework::FromStart);
	// 2044 + 8 would end at 2052, but the device ends at 2048, so 4 bytes are delivered.
	EXPECT_EQ(4u, stream.Read(buffer, sizeof(buffer)));
	EXPECT_EQ(SectorFile::Expected(2044), buffer[0]);

	CVolumeStream noDevice(INVALID_HANDLE_VALUE);
	EXPECT_EQ(0u, noDevice.Read(buffer, sizeof(buffer)));
}

TEST(VolumeStreamTest, UnsupportedOperations)
{
	CVolumeStream stream(INVALID_HANDLE_VALUE);
	try
	{
		stream.Seek(0, Framework::FromEnd);
		// Reached when Seek does not throw; without it a silent success would pass the test.
		FAIL();
	}
	catch(const std::exception& error)
	{
		EXPECT_STREQ("Operation not supported.", error.what());
	}
	try
	{
		stream.Write("x", 1);
		FAIL();
	}
	catch(const std::exception& error)
	{
		EXPECT_STREQ("Operation not-supported.", error.what());
	}
	stream.Seek(4096, Framework::FromStart);
	stream.Seek(-96, Framework::FromCurrent);
	// 4096 - 96. Seeking works without a device, since it moves the position and leaves reading to
	// Read.
	EXPECT_EQ(4000u, stream.Tell());
}

TEST(VolumeStreamTest, MissingDriveOpensNothing)
{
	// No drive letter maps to this under Wine or a normal Windows.
	CVolumeStream stream('!');
	uint8_t buffer[4] = {};
	EXPECT_EQ(0u, stream.Read(buffer, sizeof(buffer)));
}
