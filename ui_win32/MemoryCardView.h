#pragma once

#include <windows.h>
#include <atomic>
#include <boost/signals2/signal.hpp>
#include <thread>
#include "framework/win32/ThreadCommand.h"
#include "framework/win32/Window.h"

class CMemoryCard;
class CMemoryCardTiles;
class CSave;

// The memory-card manager's save list: a scrolling column of square tiles,
// one per save, each showing the save's icon, drawn by a render thread of
// its own off screen and copied into the window.
class CMemoryCardView : public Framework::Win32::CWindow
{
public:
	enum COMMAND
	{
		COMMAND_STOP = 0,
		COMMAND_SETCARD = 1,
	};

	// The save selected, null when none.
	typedef boost::signals2::signal<void(const CSave*)> SelectionChangeSignalType;

	CMemoryCardView(HWND parent, const RECT& rect);
	~CMemoryCardView() override;

	// Waits for the render thread to take the card (null: none); the card
	// must outlive its use here. Selects the first save.
	void SetMemoryCard(const CMemoryCard* memoryCard);
	void SetSelectedIndex(int index);
	void EnsureVisible(int index);

	int GetSelectedIndex() const;
	int GetScrollOffset() const;
	int GetItemHeight() const;
	uint32_t GetFrameCount() const;
	bool IsRenderThreadRunning() const;

	SelectionChangeSignalType OnSelectionChange;

protected:
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnLeftButtonDown(int x, int y) override;
	long OnMouseWheel(short delta) override;
	long OnVScroll(unsigned int code, unsigned int position) override;
	long OnKeyDown(WPARAM key) override;
	long OnDestroy() override;

private:
	void RenderThreadProc();
	void DrawFrame(CMemoryCardTiles& tiles);
	void StopRenderThread();
	void UpdateScrollRange();
	int GetMaxScrollOffset() const;
	void SetScrollOffset(int offset);

	Framework::Win32::CThreadCommand m_command;
	std::thread m_renderThread;
	std::atomic<bool> m_renderThreadRunning = {false};
	std::atomic<uint32_t> m_frameCount = {0};

	// Geometry read by the render thread without a lock: a frame may mix
	// old and new values, nothing more.
	std::atomic<int> m_itemWidth = {0};
	std::atomic<int> m_itemHeight = {0};
	std::atomic<int> m_clientWidth = {0};
	std::atomic<int> m_clientHeight = {0};
	std::atomic<int> m_selectedIndex = {0};
	std::atomic<int> m_scrollOffset = {0};

	int m_itemCount = 0;
	// The user-interface thread's; the render thread's tiles have their own
	// copy, handed over by command.
	const CMemoryCard* m_memoryCard = nullptr;
};
