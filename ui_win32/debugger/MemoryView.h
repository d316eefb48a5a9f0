#pragma once

#include <boost/signals2.hpp>
#include <cstdint>
#include <string>
#include "framework/win32/CustomDrawn.h"
#include "ui_win32/debugger/MemoryViewGeometry.h"

// A hex view over any byte source: addresses, as many bytes per line as the
// width allows, their characters, and a caret on the selected byte.
class CMemoryView : public Framework::Win32::CCustomDrawn
{
public:
	typedef boost::signals2::signal<void(uint32_t)> SelectionChangeSignal;

	CMemoryView(HWND parent, const RECT& rect);
	~CMemoryView() override;

	virtual uint8_t GetByte(uint32_t address) = 0;
	// Two upper-case hexadecimal digits, as the view draws the byte.
	std::wstring GetByteText(uint32_t address);

	void ScrollToAddress(uint32_t address);
	void SetSelection(uint32_t address);
	uint32_t GetSelection() const;
	void UpdateScrollRange();
	void UpdateCaret();

	uint32_t GetSize() const;
	// The first address shown (scroll position x bytes per line).
	uint32_t GetFirstAddress() const;
	// The view's layout at its current size and font.
	CMemoryViewGeometry GetGeometry() const;
	// Repaints now (user-interface thread only).
	void Redraw();

	SelectionChangeSignal OnSelectionChange;

protected:
	void SetSize(uint32_t size);
	// A font the caller deletes after use: here the stock fixed font.
	virtual HFONT GetFont();

	void Paint(HDC deviceContext) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnLeftButtonUp(int x, int y) override;
	long OnLeftButtonDown(int x, int y) override;
	long OnMouseWheel(short delta) override;
	long OnVScroll(unsigned int code, unsigned int position) override;
	long OnKeyDown(WPARAM key) override;
	long OnSetFocus() override;
	long OnKillFocus() override;

private:
	uint32_t GetScrollPosition() const;

	uint32_t m_size = 0;
	uint32_t m_selection = 0;
	bool m_hasCaret = false;
};
