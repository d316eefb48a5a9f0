#pragma once

#include <memory>
#include <string>
#include "framework/win32/CustomDrawn.h"
#include "ps2/VirtualMachine.h"

class CMachineSignalRelay;

// One page of the register window: lines of text in a fixed font, scrolled
// by a vertical bar. The pages below fill in the text from their context.
class CRegViewPage : public Framework::Win32::CCustomDrawn
{
public:
	CRegViewPage(HWND parent, const RECT& rect);
	~CRegViewPage() override;

	const std::string& GetText() const;
	// Rebuilds the text from the context (user-interface thread only).
	virtual void Update() = 0;

	// May be called from any thread: the page rebuilds on its own thread
	// (at once when that is the caller's). Requests made while one waits are
	// folded into it. The machine's signals come this way.
	void RequestUpdate();

	unsigned int GetLinesPerPage() const;

protected:
	// Connects both machine signals to the page's update, in the order
	// machine state, running state.
	void ConnectMachine(CVirtualMachine& virtualMachine);
	void SetText(std::string text);
	void UpdateScrollRange();

	void Paint(HDC deviceContext) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnLeftButtonDown(int x, int y) override;
	long OnMouseWheel(short delta) override;
	long OnVScroll(unsigned int code, unsigned int position) override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	enum : UINT
	{
		// Private to this window class: "rebuild from the machine".
		WM_REGVIEWPAGE_UPDATE = WM_USER + 0x140,
	};

	static HFONT CreatePageFont();
	unsigned int GetLineHeight() const;
	void Redraw();

	std::string m_text;
	mutable unsigned int m_lineHeight = 0;
	std::unique_ptr<CMachineSignalRelay> m_relay;
};
