#pragma once

#include <filesystem>
#include <memory>
#include <vector>
#include "ui_win32/saves/Save.h"

// A memory card's folder and the saves found in it, in listing order.
class CMemoryCard
{
public:
	explicit CMemoryCard(const std::filesystem::path& basePath);

	// Lists again: every sub-folder with an "icon.sys" is a save. A failure
	// ends the listing (printed on the console); the saves found before it
	// stay.
	void ScanSaves();
	void Clear();

	const std::filesystem::path& GetBasePath() const;
	size_t GetSaveCount() const;
	// Index below the save count.
	const CSave* GetSaveByIndex(size_t index) const;

private:
	std::filesystem::path m_basePath;
	std::vector<std::unique_ptr<CSave>> m_saves;
};
