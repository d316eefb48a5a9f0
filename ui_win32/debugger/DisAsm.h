#pragma once

#include <atomic>
#include <boost/signals2/connection.hpp>
#include <cstdint>
#include "framework/win32/CustomDrawn.h"
#include "framework/win32/GdiObj.h"
#include "ui_win32/debugger/DisAsmGeometry.h"
#include "ui_win32/debugger/DisAsmHistory.h"

class CMIPSCpu;
class CVirtualMachine;

// The code of one CPU context, a 32-bit word per line: breakpoints in the
// gutter, the PC marker, the selection, subroutine brackets, address, word,
// mnemonic, operands and a function name or comment. Lives on the
// user-interface thread; the machine's signals only post it a message.
class CDisAsm : public Framework::Win32::CCustomDrawn
{
public:
	enum : unsigned short
	{
		ID_GOTOPC = 40001,
		ID_GOTOADDRESS = 40002,
		ID_GOTOBRANCHTARGET = 40003,
		ID_EDITCOMMENT = 40004,
		ID_FINDCALLERS = 40005,
		ID_HISTORYBACK = 40006,
		ID_HISTORYFORWARD = 40007,
	};

	enum : UINT
	{
		// The machine signals' work, handed to the window's thread.
		WM_MACHINESTATECHANGE = WM_USER + 0x100,
		WM_RUNNINGSTATECHANGE = WM_USER + 0x101,
	};

	enum : uint32_t
	{
		NO_SELECTION_END = 0xFFFFFFFF,
	};

	CDisAsm(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context);
	~CDisAsm() override;

	// The address of the first line. Setting it neither records history nor
	// repaints (callers repaint when they are done).
	uint32_t GetAddress() const;
	void SetAddress(uint32_t address);
	uint32_t GetSelectionStart() const;
	// NO_SELECTION_END when only the start is selected.
	uint32_t GetSelectionEnd() const;
	void SetSelection(uint32_t start, uint32_t end = NO_SELECTION_END);
	// Repaints at once.
	void Redraw();

	CMIPSCpu* GetContext() const;
	const CDisAsmHistory& GetHistory() const;
	CDisAsmGeometry GetGeometry() const;
	bool HasFocus() const;

	// The context menu as a right click builds it (the caller destroys it).
	HMENU CreateContextMenu() const;

	void GotoPC();
	void GotoAddress();
	void GotoBranchTarget();
	void EditComment();
	void FindCallers();
	void ToggleBreakpoint(uint32_t address);
	void HistorySave(uint32_t address);
	void HistoryGoBack();
	void HistoryGoForward();

	// The whole page into a device context of the client's size.
	void Paint(HDC deviceContext) override;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnLeftButtonDown(int x, int y) override;
	long OnLeftButtonDblClk(int x, int y) override;
	long OnRightButtonUp(int x, int y) override;
	long OnMouseMove(WPARAM keys, int x, int y) override;
	long OnMouseWheel(short delta) override;
	long OnVScroll(unsigned int code, unsigned int position) override;
	long OnKeyDown(WPARAM key) override;
	long OnCopy() override;
	long OnSetFocus() override;
	long OnKillFocus() override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	// The signal slots: may run on the emulation thread.
	void OnMachineStateChange();
	void OnRunningStateChange();
	// Their work, on the window's thread.
	void OnMachineStateChangeMsg();
	void OnRunningStateChangeMsg();

	void PaintPage(HDC deviceContext);
	void RunCommand(unsigned short id);
	void SelectAt(int y);
	// The selection's ends in address order; both the start when it has no
	// end.
	void GetSelectionBounds(uint32_t& low, uint32_t& high) const;
	bool IsMachineRunning() const;
	int GetFontHeight() const;
	void DrawMasked(HDC deviceContext, HBITMAP image, HBITMAP mask, int x, int y) const;
	void CopyToClipboard();

	CVirtualMachine& m_virtualMachine;
	CMIPSCpu* m_context;
	uint32_t m_address = 0;
	uint32_t m_selectionStart = 0;
	uint32_t m_selectionEnd = NO_SELECTION_END;
	bool m_focus = false;
	// Measured once: the height of "0" in the font.
	mutable int m_fontHeight = 0;
	// Where the signal slots post their messages; cleared before the window
	// goes.
	std::atomic<HWND> m_signalTarget{nullptr};
	CDisAsmHistory m_history;
	Framework::Win32::CFont m_font;
	Framework::Win32::CGdiObj<HBITMAP> m_pcArrow;
	Framework::Win32::CGdiObj<HBITMAP> m_pcArrowMask;
	Framework::Win32::CGdiObj<HBITMAP> m_breakpoint;
	Framework::Win32::CGdiObj<HBITMAP> m_breakpointMask;
	Framework::Win32::CGdiObj<HPEN> m_gutterPen;
	Framework::Win32::CGdiObj<HPEN> m_bracketPen;
	boost::signals2::scoped_connection m_machineStateChangeConnection;
	boost::signals2::scoped_connection m_runningStateChangeConnection;
};
