/*
 * Reads a save folder's "icon.sys" into a title, three icon file names and a modification time.
 * The constructor does all the parsing and throws when the file can't be opened or lacks its PS2D
 * mark, while an unusable title or icon name just becomes empty. The icon getters join the stored
 * names to the folder, and GetSize goes back to the disk at each call.
 */
#include "ui_win32/saves/Save.h"
#include <unicode/ucnv.h>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "ui_win32/saves/StreamReads.h"

namespace
{
	const char* const ICON_SYS_FILE_NAME = "icon.sys";
	// Ends with the last field used: 0x184 + 64 = 0x1C4.
	const size_t ICON_SYS_READ_SIZE = 0x1C4;
	const size_t SECOND_LINE_OFFSET = 0x006;
	const size_t TITLE_OFFSET = 0x0C0;
	const size_t TITLE_SIZE = 68;
	const size_t NORMAL_ICON_OFFSET = 0x104;
	const size_t COPYING_ICON_OFFSET = 0x144;
	const size_t DELETING_ICON_OFFSET = 0x184;
	const size_t ICON_NAME_SIZE = 64;

	std::string ReadIconFileName(const uint8_t* field)
	{
		// A name filling all 64 bytes has no NUL, hence the bounded length.
		std::string name(reinterpret_cast<const char*>(field),
		                 strnlen(reinterpret_cast<const char*>(field), ICON_NAME_SIZE));
		// The name is joined to the save's folder: one that would leave it
		// (or name a device) names no file at all.
		if(name.empty() || Framework::MakeSafeFileName(name) != name)
		{
			return std::string();
		}
		try
		{
			// The result is dropped: the call only finds out now whether the name converts, so
			// that GetIconPath doesn't throw over it later.
			Framework::PathFromUtf8(name);
		}
		catch(const std::exception&)
		{
			return std::string();
		}
		return name;
	}
}

CSave::CSave(const std::filesystem::path& basePath)
    : m_basePath(basePath)
{
	m_id = Framework::PathToUtf8(m_basePath.filename());
	std::filesystem::path iconSysPath = m_basePath / ICON_SYS_FILE_NAME;
	FILE* file = Framework::Platform::OpenFile(iconSysPath, "rb");
	if(file == nullptr)
	{
		throw std::runtime_error("Invalid 'icon.sys' file.");
	}
	// A short file reads its missing fields as empty, never past its end.
	uint8_t data[ICON_SYS_READ_SIZE] = {};
	{
		Framework::CStdStream stream(file);
		SaveStreamReads::ReadBytes(stream, data, sizeof(data));
	}
	if(memcmp(data, "PS2D", 4) != 0)
	{
		throw std::runtime_error("Invalid 'icon.sys' file.");
	}
	// Little-endian: the bytes 10 00 give 16.
	m_secondLineStartPosition = static_cast<uint16_t>(data[SECOND_LINE_OFFSET] | (data[SECOND_LINE_OFFSET + 1] << 8));
	ReadName(data + TITLE_OFFSET, TITLE_SIZE);
	m_normalIconFileName = ReadIconFileName(data + NORMAL_ICON_OFFSET);
	m_copyingIconFileName = ReadIconFileName(data + COPYING_ICON_OFFSET);
	m_deletingIconFileName = ReadIconFileName(data + DELETING_ICON_OFFSET);
	int64_t time = 0;
	// When the time can't be read the save is still accepted, and the member keeps its initial
	// value.
	if(Framework::Platform::GetLastWriteTime(iconSysPath, time))
	{
		m_lastModificationTime = time;
	}
}

const std::filesystem::path& CSave::GetPath() const
{
	return m_basePath;
}

const std::string& CSave::GetId() const
{
	return m_id;
}

const std::wstring& CSave::GetName() const
{
	return m_name;
}

uint16_t CSave::GetSecondLineStartPosition() const
{
	return m_secondLineStartPosition;
}

uint32_t CSave::GetSize() const
{
	uint32_t size = 0;
	std::error_code error;
	// The error_code overloads keep the walk from throwing: a folder that can't be listed gives 0,
	// and an error midway gives the sum so far. Sub-folders and files whose size can't be read add
	// nothing.
	for(std::filesystem::directory_iterator entry(m_basePath, error), end; !error && entry != end;
	    entry.increment(error))
	{
		std::error_code statusError;
		if(entry->is_regular_file(statusError))
		{
			uintmax_t fileSize = entry->file_size(statusError);
			if(!statusError)
			{
				size += static_cast<uint32_t>(fileSize);
			}
		}
	}
	return size;
}

int64_t CSave::GetLastModificationTime() const
{
	return m_lastModificationTime;
}

std::filesystem::path CSave::GetIconPath(const std::string& fileName) const
{
	// Joining an empty name would give the save's folder itself, so an empty path stands for "no
	// icon".
	if(fileName.empty())
	{
		return std::filesystem::path();
	}
	return m_basePath / Framework::PathFromUtf8(fileName);
}

std::filesystem::path CSave::GetNormalIconPath() const
{
	return GetIconPath(m_normalIconFileName);
}

std::filesystem::path CSave::GetCopyingIconPath() const
{
	return GetIconPath(m_copyingIconFileName);
}

std::filesystem::path CSave::GetDeletingIconPath() const
{
	return GetIconPath(m_deletingIconFileName);
}

void CSave::ReadName(const uint8_t* field, size_t size)
{
	m_name = DecodeShiftJis(reinterpret_cast<const char*>(field), size);
}

std::wstring CSave::DecodeShiftJis(const char* text, size_t size)
{
	UErrorCode status = U_ZERO_ERROR;
	UConverter* converter = ucnv_open("shift_jis", &status);
	if(U_FAILURE(status) || converter == nullptr)
	{
		return std::wstring();
	}
	// Shift-JIS makes at most one UTF-16 unit of each byte.
	std::u16string units(size + 1, u'\0');
	// For the 68-byte title the buffer has 69 units, leaving room for the converter's terminating
	// NUL, which the returned length doesn't count.
	int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), text,
	                               static_cast<int32_t>(size), &status);
	ucnv_close(converter);
	if(U_FAILURE(status) || length < 0)
	{
		return std::wstring();
	}
	units.resize(static_cast<size_t>(length));
	// The field's own NUL ends the title; the converter passes it through.
	size_t end = units.find(u'\0');
	// A title that fills the whole field has no NUL and is kept at full length.
	if(end != std::u16string::npos)
	{
		units.resize(end);
	}
	// Every Shift-JIS character lies in the Basic Multilingual Plane: one
	// unit each, whatever the width of wchar_t.
	return std::wstring(units.begin(), units.end());
}
