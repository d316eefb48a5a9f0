/*
 * Keeps the saves found in a memory card's folder. ScanSaves and Clear both destroy the CSave
 * objects held so far, so a pointer from GetSaveByIndex lasts only until the next call of either.
 */
#include "ui_win32/saves/MemoryCard.h"
#include <cstdio>
#include <exception>

CMemoryCard::CMemoryCard(const std::filesystem::path& basePath)
    : m_basePath(basePath)
{
}

void CMemoryCard::ScanSaves()
{
	m_saves.clear();
	// The try encloses the whole loop, so a CSave that throws over its "icon.sys" ends the scan
	// just as a folder error does.
	try
	{
		for(const auto& entry : std::filesystem::directory_iterator(m_basePath))
		{
			if(entry.is_directory() && std::filesystem::exists(entry.path() / "icon.sys"))
			{
				m_saves.push_back(std::make_unique<CSave>(entry.path()));
			}
		}
	}
	catch(const std::exception& exception)
	{
		printf("Exception caught in CMemoryCard::ScanSaves: %s\r\n", exception.what());
	}
}

void CMemoryCard::Clear()
{
	m_saves.clear();
}

const std::filesystem::path& CMemoryCard::GetBasePath() const
{
	return m_basePath;
}

size_t CMemoryCard::GetSaveCount() const
{
	return m_saves.size();
}

const CSave* CMemoryCard::GetSaveByIndex(size_t index) const
{
	return m_saves[index].get();
}
