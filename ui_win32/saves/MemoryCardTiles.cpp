/*
 * Draws the visible part of a save list, giving each tile a viewport of its own. SetMemoryCard
 * picks the card and empties the cache; DrawFrame walks the saves from the top, loads an icon when
 * its tile first shows and reuses its renderer afterwards. The cache is keyed by save index, so
 * entries match the saves only while the card's list stays the same.
 */
#include "ui_win32/saves/MemoryCardTiles.h"
#include <GL/glew.h>
#include "ui_win32/saves/Icon.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/Projection.h"
#include "ui_win32/saves/SaveIconRenderer.h"

CMemoryCardTiles::CMemoryCardTiles() = default;

CMemoryCardTiles::~CMemoryCardTiles() = default;

void CMemoryCardTiles::SetMemoryCard(const CMemoryCard* memoryCard)
{
	m_cache.clear();
	m_memoryCard = memoryCard;
}

const CMemoryCard* CMemoryCardTiles::GetMemoryCard() const
{
	return m_memoryCard;
}

void CMemoryCardTiles::DrawFrame(const GEOMETRY& geometry)
{
	int clientHeight = geometry.clientHeight;
	int itemWidth = geometry.itemWidth;
	int itemHeight = geometry.itemHeight;
	int scrollOffset = geometry.scrollOffset;
	glViewport(0, 0, geometry.clientWidth, clientHeight);
	glClear(GL_COLOR_BUFFER_BIT);
	if(m_memoryCard == nullptr || itemHeight <= 0)
	{
		return;
	}
	int count = static_cast<int>(m_memoryCard->GetSaveCount());
	// With 100-pixel tiles, a 300-pixel client and an offset of 150, tile 0 is skipped as scrolled
	// out, tiles 1 to 4 are drawn and the loop ends at 5.
	for(int i = 0; i < count && i * itemHeight < scrollOffset + clientHeight; i++)
	{
		if(i * itemHeight <= scrollOffset - itemHeight)
		{
			continue;
		}
		glClear(GL_DEPTH_BUFFER_BIT);
		// OpenGL counts y from the bottom. In that example tile 1 goes to 300 - (100 - 150) - 100
		// = 250, so only its lower half shows at the top.
		glViewport(0, clientHeight - (i * itemHeight - scrollOffset) - itemHeight, itemWidth, itemHeight);
		if(i == geometry.selectedIndex)
		{
			glDisable(GL_DEPTH_TEST);
			glDisable(GL_TEXTURE_2D);
			glMatrixMode(GL_PROJECTION);
			glLoadIdentity();
			glOrtho(0, 1, 1, 0, -1, 1);
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			glColor3f(0, 0, 0);
			glBegin(GL_QUADS);
			glVertex2f(0, 0);
			glVertex2f(1, 0);
			glVertex2f(1, 1);
			glVertex2f(0, 1);
			glEnd();
			glEnable(GL_TEXTURE_2D);
		}
		glEnable(GL_DEPTH_TEST);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		glTranslatef(0, -2, -7);
		glScalef(1, -1, -1);
		glColor3f(1, 1, 1);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		SaveGl::SetPerspective(45.0, static_cast<double>(itemWidth) / itemHeight, 0.1, 100.0);
		glMatrixMode(GL_MODELVIEW);

		auto cached = m_cache.find(i);
		if(cached == m_cache.end())
		{
			try
			{
				auto icon =
				    std::make_unique<CIcon>(m_memoryCard->GetSaveByIndex(static_cast<size_t>(i))->GetNormalIconPath());
				cached = m_cache.emplace(i, std::make_unique<CSaveIconRenderer>(std::move(icon))).first;
			}
			catch(const std::exception&)
			{
				// Tried again at the next frame.
				continue;
			}
		}
		cached->second->Render();
	}
}
