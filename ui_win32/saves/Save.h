#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// One save of a memory card: a folder described by its "icon.sys".
class CSave
{
public:
	// Reads the folder's "icon.sys"; throws "Invalid 'icon.sys' file." when
	// it can't be opened or doesn't start with "PS2D".
	explicit CSave(const std::filesystem::path& basePath);

	const std::filesystem::path& GetPath() const;
	// The folder's last path component.
	const std::string& GetId() const;
	const std::wstring& GetName() const;
	// The byte offset in the Shift-JIS title where its second line starts.
	uint16_t GetSecondLineStartPosition() const;
	// The sum of the sizes of the folder's own files.
	uint32_t GetSize() const;
	// The last write time of "icon.sys", in seconds since 1970-01-01 UTC.
	int64_t GetLastModificationTime() const;

	std::filesystem::path GetNormalIconPath() const;
	std::filesystem::path GetCopyingIconPath() const;
	std::filesystem::path GetDeletingIconPath() const;

	// The title's Shift-JIS bytes as UTF-16 units, up to the first NUL;
	// empty when the text can't be converted.
	static std::wstring DecodeShiftJis(const char* text, size_t size);

private:
	void ReadName(const uint8_t* field, size_t size);
	std::filesystem::path GetIconPath(const std::string& fileName) const;

	std::filesystem::path m_basePath;
	std::string m_id;
	std::wstring m_name;
	std::string m_normalIconFileName;
	std::string m_copyingIconFileName;
	std::string m_deletingIconFileName;
	uint16_t m_secondLineStartPosition = 0;
	int64_t m_lastModificationTime = 0;
};
