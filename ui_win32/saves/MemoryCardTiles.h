#pragma once

#include <map>
#include <memory>

class CMemoryCard;
class CSaveIconRenderer;

// What the save list draws each frame: one square tile per save, from the
// top, scrolled, the selected one on black, each with the save's normal
// icon. The icons are loaded when first drawn and kept until the card
// changes. Made, used and destroyed on the render thread, with its OpenGL
// context current.
class CMemoryCardTiles
{
public:
	struct GEOMETRY
	{
		int clientWidth;
		int clientHeight;
		int itemWidth;
		int itemHeight;
		int scrollOffset;
		int selectedIndex;
	};

	CMemoryCardTiles();
	~CMemoryCardTiles();
	CMemoryCardTiles(const CMemoryCardTiles&) = delete;
	CMemoryCardTiles& operator=(const CMemoryCardTiles&) = delete;

	// Drops every cached icon; null: nothing but the clear colour.
	void SetMemoryCard(const CMemoryCard* memoryCard);
	const CMemoryCard* GetMemoryCard() const;

	void DrawFrame(const GEOMETRY& geometry);

private:
	typedef std::map<int, std::unique_ptr<CSaveIconRenderer>> IconCache;

	const CMemoryCard* m_memoryCard = nullptr;
	IconCache m_cache;
};
