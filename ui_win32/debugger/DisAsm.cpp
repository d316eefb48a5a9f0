/*
 * Shows the words of one MIPS context as a scrolling list in a child window and lets the user move
 * through it, select, annotate and set breakpoints. Window handlers turn input into commands;
 * these change the top address, the selection, the history or the context, then call Redraw, which
 * paints the page anew from that state. The machine's signals take a detour: their slots post a
 * message to the window, and the handler of that message does the work. The goto, comment, caller
 * search and breakpoint commands only beep while the machine runs, whereas scrolling, selecting
 * and history moves work at any time.
 */
#include "ui_win32/debugger/DisAsm.h"
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>
#include "framework/StringConversion.h"
#include "framework/win32/InputBox.h"
#include "framework/win32/UserInteraction.h"
#include "mips/HexString.h"
#include "mips/MIPSAnalysis.h"
#include "mips/MIPSArchitecture.h"
#include "mips/MIPSCpu.h"
#include "mips/MemoryMap.h"
#include "ps2/VirtualMachine.h"
#include "ui_win32/debugger/CreateMaskBitmap.h"
#include "ui_win32/debugger/DisAsmCallers.h"
#include "ui_win32/debugger/DisAsmText.h"
#include "ui_win32/debugger/HexAnswer.h"
#include "ui_win32/resource.h"

using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CDisAsm";

	// The X values are client pixels. The three steps are bytes of guest address: 12 is three
	// words, 4 is one and 40 is ten.
	enum
	{
		GUTTER_WIDTH = 17,
		// Clicks right of this select lines; double-clicks up to it toggle
		// breakpoints.
		GUTTER_CLICK_LIMIT = 18,
		SELECTION_LEFT = 18,
		ADDRESS_X = 20,
		BRACKET_X = 90,
		BRACKET_TICK_X = 95,
		WORD_X = 100,
		MNEMONIC_X = 200,
		OPERANDS_X = 300,
		ANNOTATION_X = 450,
		BREAKPOINT_X = 1,
		PC_MARKER_X = 3,
		WHEEL_STEP = 12,
		LINE_STEP = 4,
		PAGE_STEP = 40,
		SCROLL_RANGE = 0x4000,
		SCROLL_MIDDLE = 0x2000,
	};

	const COLORREF GUTTER_LINE_COLOUR = RGB(128, 128, 128);
	const COLORREF BRACKET_COLOUR = RGB(64, 64, 64);
	const COLORREF FUNCTION_COLOUR = RGB(0, 0, 128);
	const COLORREF COMMENT_COLOUR = RGB(0, 128, 0);

	void SimpleBeep()
	{
		CUserInteraction::GetInstance().Beep(0xFFFFFFFF);
	}

	// A window handler must not let an exception out: it would cross the
	// system's window procedure. What fails (an allocation, mostly) is
	// reported on the console and the message counts as handled.
	template <typename Function> void Guarded(const char* what, Function function)
	{
		try
		{
			function();
		}
		catch(const std::exception& exception)
		{
			printf("CDisAsm: %s failed: %s\r\n", what, exception.what());
		}
		catch(...)
		{
			printf("CDisAsm: %s failed.\r\n", what);
		}
	}

	// Puts the previous object back into the context whatever happens.
	class CSelectedObject
	{
	public:
		// Remembers what was selected before, so the destructor restores that object even if other
		// ones were selected in between, as PaintPage does with the bracket pen.
		CSelectedObject(HDC deviceContext, HGDIOBJ object)
		    : m_deviceContext(deviceContext)
		    , m_previous(SelectObject(deviceContext, object))
		{
		}
		~CSelectedObject()
		{
			SelectObject(m_deviceContext, m_previous);
		}
		// A copy would restore the previous object a second time, possibly after another one was
		// selected.
		CSelectedObject(const CSelectedObject&) = delete;
		CSelectedObject& operator=(const CSelectedObject&) = delete;

	private:
		HDC m_deviceContext;
		HGDIOBJ m_previous;
	};

	void DrawText(HDC deviceContext, int x, int y, const std::wstring& text)
	{
		TextOutW(deviceContext, x, y, text.c_str(), static_cast<int>(text.size()));
	}
}

// Makes the font, images and pens before the window, since a window created visible can be asked
// to paint early. The signals are connected only once there is a window to post to.
CDisAsm::CDisAsm(HWND parent, const RECT& rect, CVirtualMachine& virtualMachine, CMIPSCpu* context)
    : m_virtualMachine(virtualMachine)
    , m_context(context)
{
	// A negative height asks for the character height, not the cell height. The pitch is fixed so
	// that hex digits line up from one line to the next.
	m_font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
	                     CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");

	HINSTANCE instance = GetModuleHandleW(nullptr);
	m_pcArrow = static_cast<HBITMAP>(
	    LoadImageW(instance, MAKEINTRESOURCEW(IDB_DISASM_PC), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
	m_pcArrowMask = CreateMaskBitmap(m_pcArrow);
	m_breakpoint = static_cast<HBITMAP>(
	    LoadImageW(instance, MAKEINTRESOURCEW(IDB_DISASM_BREAKPOINT), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
	m_breakpointMask = CreateMaskBitmap(m_breakpoint);
	m_gutterPen = CreatePen(PS_SOLID, 1, GUTTER_LINE_COLOUR);
	m_bracketPen = CreatePen(PS_SOLID, 2, BRACKET_COLOUR);

	// The class outlives a single view, so only the first one registers it.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		// Without CS_DBLCLKS the window would get no double-click messages and the gutter could
		// not toggle breakpoints. The null brush below leaves the background to PaintPage, which
		// fills the whole client area.
		windowClass.style = CS_DBLCLKS | CS_OWNDC;
		windowClass.hbrBackground = nullptr;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_CLIENTEDGE, CLASS_NAME, L"", WS_VISIBLE | WS_CHILD | WS_VSCROLL, rect, parent);
	// Set before the slots are connected, so that the first signal already finds its window.
	m_signalTarget = m_hWnd;

	m_machineStateChangeConnection =
	    m_virtualMachine.OnMachineStateChange.connect([this]() { OnMachineStateChange(); });
	m_runningStateChangeConnection =
	    m_virtualMachine.OnRunningStateChange.connect([this]() { OnRunningStateChange(); });

	// The bar only serves as buttons: its thumb never moves from the middle.
	SetScrollRange(m_hWnd, SB_VERT, 0, SCROLL_RANGE, FALSE);
	SetScrollPos(m_hWnd, SB_VERT, SCROLL_MIDDLE, TRUE);
}

CDisAsm::~CDisAsm()
{
	// Clearing the target comes first: a slot that reads it from here on posts nothing.
	// Disconnecting then keeps later signals from calling into this object.
	m_signalTarget = nullptr;
	m_machineStateChangeConnection.disconnect();
	m_runningStateChangeConnection.disconnect();
	if(IsWindow())
	{
		HWND window = m_hWnd;
		RemovePropW(window, L"CWindow::this");
		// Cleared before the window is destroyed, so a Redraw reached during the destruction, for
		// instance through a lost focus, does nothing.
		m_hWnd = nullptr;
		DestroyWindow(window);
	}
}

uint32_t CDisAsm::GetAddress() const
{
	return m_address;
}

void CDisAsm::SetAddress(uint32_t address)
{
	m_address = address;
}

uint32_t CDisAsm::GetSelectionStart() const
{
	return m_selectionStart;
}

uint32_t CDisAsm::GetSelectionEnd() const
{
	return m_selectionEnd;
}

void CDisAsm::SetSelection(uint32_t start, uint32_t end)
{
	m_selectionStart = start;
	m_selectionEnd = end;
}

void CDisAsm::Redraw()
{
	if(m_hWnd)
	{
		// RDW_UPDATENOW paints before the call returns, so callers must have finished changing the
		// address and selection by then.
		RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
	}
}

CMIPSCpu* CDisAsm::GetContext() const
{
	return m_context;
}

const CDisAsmHistory& CDisAsm::GetHistory() const
{
	return m_history;
}

bool CDisAsm::HasFocus() const
{
	return m_focus;
}

// Measures on the screen's context, so it works without a paint in progress. The font is never
// replaced, which is why the cached height stays valid.
int CDisAsm::GetFontHeight() const
{
	if(m_fontHeight == 0)
	{
		HDC screen = GetDC(nullptr);
		HGDIOBJ oldFont = SelectObject(screen, m_font);
		SIZE size = {};
		GetTextExtentPoint32W(screen, L"0", 1, &size);
		SelectObject(screen, oldFont);
		ReleaseDC(nullptr, screen);
		m_fontHeight = size.cy;
	}
	return m_fontHeight;
}

// Without a window the client height is 0, which the geometry treats as a page of one line.
CDisAsmGeometry CDisAsm::GetGeometry() const
{
	RECT client = {};
	if(m_hWnd)
	{
		::GetClientRect(m_hWnd, &client);
	}
	return CDisAsmGeometry(GetFontHeight(), client.bottom - client.top);
}

// Both bounds are inclusive. A selection dragged upwards has its end below its start: start
// 0x100010 and end 0x100000 give low 0x100000 and high 0x100010.
void CDisAsm::GetSelectionBounds(uint32_t& low, uint32_t& high) const
{
	low = m_selectionStart;
	high = m_selectionStart;
	if(m_selectionEnd != NO_SELECTION_END)
	{
		low = std::min(m_selectionStart, m_selectionEnd);
		high = std::max(m_selectionStart, m_selectionEnd);
	}
}

bool CDisAsm::IsMachineRunning() const
{
	return m_virtualMachine.GetStatus() == CVirtualMachine::RUNNING;
}

// Draws the image with its key colour left out, in two steps: AND with the mask, then OR with the
// image. The image has to be black where the mask is 1, or the OR would add its colour to the page
// there.
void CDisAsm::DrawMasked(HDC deviceContext, HBITMAP image, HBITMAP mask, int x, int y) const
{
	if(!image || !mask)
	{
		return;
	}
	BITMAP info = {};
	GetObjectW(image, sizeof(info), &info);
	HDC sourceDc = CreateCompatibleDC(deviceContext);
	// The mask's 1 bits (the key) become white on the page, keeping what is
	// there; its 0 bits black, clearing it for the image.
	const COLORREF oldBack = SetBkColor(deviceContext, RGB(255, 255, 255));
	const COLORREF oldText = SetTextColor(deviceContext, RGB(0, 0, 0));
	HGDIOBJ oldBitmap = SelectObject(sourceDc, mask);
	BitBlt(deviceContext, x, y, info.bmWidth, info.bmHeight, sourceDc, 0, 0, SRCAND);
	SelectObject(sourceDc, image);
	BitBlt(deviceContext, x, y, info.bmWidth, info.bmHeight, sourceDc, 0, 0, SRCPAINT);
	// A bitmap still selected into a context can't be selected elsewhere or deleted, so the old
	// one goes back before the context is deleted.
	SelectObject(sourceDc, oldBitmap);
	SetBkColor(deviceContext, oldBack);
	SetTextColor(deviceContext, oldText);
	DeleteDC(sourceDc);
}

// If a line fails, the page stays drawn up to that point; the selection guards in PaintPage still
// put the font and pen back while the exception unwinds.
void CDisAsm::Paint(HDC deviceContext)
{
	Guarded("Paint", [&]() { PaintPage(deviceContext); });
}

// Paints from the back to the front: page, gutter, then for each line its markers, selection bar,
// text and bracket. The order matters, because a later step draws over an earlier one.
void CDisAsm::PaintPage(HDC deviceContext)
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	FillRect(deviceContext, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
	const CSelectedObject selectedFont(deviceContext, m_font);
	const CDisAsmGeometry geometry(GetFontHeight(), client.bottom);
	const int pitch = geometry.GetPitch();

	RECT gutter = {0, 0, GUTTER_WIDTH, client.bottom};
	FillRect(deviceContext, &gutter, GetSysColorBrush(COLOR_MENU));
	const CSelectedObject selectedPen(deviceContext, m_gutterPen);
	MoveToEx(deviceContext, GUTTER_WIDTH, 0, nullptr);
	LineTo(deviceContext, GUTTER_WIDTH, client.bottom);
	// Text with an opaque background would cut white boxes into the selection bar.
	SetBkMode(deviceContext, TRANSPARENT);

	uint32_t low = 0;
	uint32_t high = 0;
	GetSelectionBounds(low, high);
	// Read once so that the whole page agrees on whether to show the PC marker, which has a
	// meaning only while the machine is paused.
	const bool running = IsMachineRunning();
	const uint32_t pc = m_context->state.pc;
	const int half = pitch / 2;

	const unsigned int lineCount = geometry.GetLineCount();
	for(unsigned int line = 0; line < lineCount; line++)
	{
		const int y = geometry.GetLineTop(line);
		const uint32_t address = CDisAsmGeometry::GetLineAddress(m_address, line);

		// Drawn before the PC marker, so that the arrow lies on top when both fall on the same
		// line.
		if(m_context->breakpoints.count(address))
		{
			DrawMasked(deviceContext, m_breakpoint, m_breakpointMask, BREAKPOINT_X, y + 1);
		}
		if(!running && address == pc)
		{
			DrawMasked(deviceContext, m_pcArrow, m_pcArrowMask, PC_MARKER_X, y + 2);
		}

		// Set anew for each line, since a selected line turns it white and an annotation changes
		// the context's colour.
		COLORREF textColour = RGB(0, 0, 0);
		if(low <= address && address <= high)
		{
			RECT bar = {SELECTION_LEFT, y, client.right, y + pitch};
			FillRect(deviceContext, &bar, static_cast<HBRUSH>(GetStockObject(m_focus ? BLACK_BRUSH : GRAY_BRUSH)));
			textColour = RGB(255, 255, 255);
		}
		SetTextColor(deviceContext, textColour);
		DrawText(deviceContext, ADDRESS_X, y, FormatHexWide(address, 8));

		if(m_context->analysis)
		{
			if(const MIPSSUBROUTINE* subroutine = m_context->analysis->FindSubroutine(address))
			{
				// The previous pen need not be kept here: selectedPen restores the original one at
				// the end of the page, and the gutter line is already drawn.
				SelectObject(deviceContext, m_bracketPen);
				// The first line's bracket runs from the bottom to the middle, the last one's from
				// the top to the middle, each with a tick to the right; lines between get a full
				// stroke, so the pieces join up. With a pitch of 17, half is 8 and the opening
				// stroke rises from y + 17 to y + 7. A subroutine of a single word takes this
				// first branch.
				if(address == subroutine->start)
				{
					MoveToEx(deviceContext, BRACKET_X, y + pitch, nullptr);
					LineTo(deviceContext, BRACKET_X, y + half - 1);
					LineTo(deviceContext, BRACKET_TICK_X, y + half);
				}
				else if(address == subroutine->end)
				{
					MoveToEx(deviceContext, BRACKET_X, y, nullptr);
					LineTo(deviceContext, BRACKET_X, y + half);
					LineTo(deviceContext, BRACKET_TICK_X, y + half);
				}
				else
				{
					MoveToEx(deviceContext, BRACKET_X, y, nullptr);
					LineTo(deviceContext, BRACKET_X, y + pitch);
				}
			}
		}

		// Without a memory map the lines are still drawn, with 0xCCCCCCCC standing in for every
		// word.
		const uint32_t word = m_context->memoryMap ? m_context->memoryMap->GetInstruction(address) : 0xCCCCCCCC;
		DrawText(deviceContext, WORD_X, y, FormatHexWide(word, 8));
		DrawText(deviceContext, MNEMONIC_X, y,
		         Framework::MultiByteToWide(FormatDisAsmMnemonic(*m_context, address, word)));
		DrawText(deviceContext, OPERANDS_X, y,
		         Framework::MultiByteToWide(FormatDisAsmOperands(*m_context, address, word)));

		const DISASM_ANNOTATION annotation = ChooseDisAsmAnnotation(*m_context, address, word);
		if(annotation.kind != DISASM_ANNOTATION::NONE)
		{
			// The annotation keeps its own colour on a selected line too.
			SetTextColor(deviceContext,
			             (annotation.kind == DISASM_ANNOTATION::COMMENT) ? COMMENT_COLOUR : FUNCTION_COLOUR);
			DrawText(deviceContext, ANNOTATION_X, y, Framework::MultiByteToWide(annotation.text));
		}
	}
}

// A plain click starts a new selection of one line. With Shift the start stays as the anchor and
// only the end moves: a click at 0x100000 and a Shift click at 0x100010 select five words.
void CDisAsm::SelectAt(int y)
{
	const uint32_t address = GetGeometry().GetAddressAt(m_address, y);
	const uint32_t oldStart = m_selectionStart;
	const uint32_t oldEnd = m_selectionEnd;
	// The high bit tells that the key is down; the low one is only its toggle state.
	if(GetKeyState(VK_SHIFT) & 0x8000)
	{
		m_selectionEnd = address;
	}
	else
	{
		m_selectionEnd = NO_SELECTION_END;
		m_selectionStart = address;
	}
	// A drag calls this for each mouse move, so the page is repainted only when the pointer
	// reaches another line.
	if(oldStart != m_selectionStart || oldEnd != m_selectionEnd)
	{
		Redraw();
	}
}

// The branch and history entries appear only when they can act. The branch is looked up at the
// selection's start, not at the line under the mouse.
HMENU CDisAsm::CreateContextMenu() const
{
	HMENU menu = CreatePopupMenu();
	AppendMenuW(menu, MF_STRING, ID_GOTOPC, L"Goto PC");
	AppendMenuW(menu, MF_STRING, ID_GOTOADDRESS, L"Goto Address...");
	AppendMenuW(menu, MF_STRING, ID_EDITCOMMENT, L"Edit Comment...");
	AppendMenuW(menu, MF_STRING, ID_FINDCALLERS, L"Find Callers");
	wchar_t text[64] = {};
	if(m_context->instructionSet && m_context->memoryMap)
	{
		const uint32_t word = m_context->memoryMap->GetInstruction(m_selectionStart);
		if(m_context->instructionSet->IsBranch(m_context, m_selectionStart, word))
		{
			const uint32_t target = m_context->instructionSet->GetBranchTarget(m_context, m_selectionStart, word);
			// AppendMenuW copies the string, so one buffer can serve all three entries.
			swprintf(text, 64, L"Go to 0x%08X", target);
			AppendMenuW(menu, MF_STRING, ID_GOTOBRANCHTARGET, text);
		}
	}
	if(m_history.CanGoBack())
	{
		swprintf(text, 64, L"Go back (0x%08X)", m_history.GetBackAddress());
		AppendMenuW(menu, MF_STRING, ID_HISTORYBACK, text);
	}
	if(m_history.CanGoForward())
	{
		swprintf(text, 64, L"Go forward (0x%08X)", m_history.GetForwardAddress());
		AppendMenuW(menu, MF_STRING, ID_HISTORYFORWARD, text);
	}
	return menu;
}

// Leaves no history entry, unlike the two other gotos.
void CDisAsm::GotoPC()
{
	if(IsMachineRunning())
	{
		SimpleBeep();
		return;
	}
	m_address = m_context->state.pc;
	Redraw();
}

void CDisAsm::GotoAddress()
{
	if(IsMachineRunning())
	{
		SimpleBeep();
		return;
	}
	const std::wstring initial = L"0x" + FormatHexWide(m_address, 8);
	CInputBox inputBox(L"Goto Address", L"Enter new address:", initial.c_str());
	const wchar_t* answer = inputBox.GetValue(m_hWnd);
	// A null answer means there is nothing to go to, so neither the view nor the history changes.
	if(!answer)
	{
		return;
	}
	// An answer that is no number is as wrong as one off the word grid.
	const std::optional<uint32_t> address = ParseHexAnswer(answer);
	// Instructions lie on multiples of four: 0x100004 passes, while 0x100002 leaves 2 in the low
	// bits and is refused.
	if(!address || (*address & 3) != 0)
	{
		CUserInteraction::GetInstance().ShowMessageBox(m_hWnd, L"Invalid address", nullptr, MB_ICONERROR);
		return;
	}
	// Going to the address already on top must not use up a history entry. The old address has to
	// be saved before it is overwritten below.
	if(*address != m_address)
	{
		HistorySave(m_address);
	}
	m_address = *address;
	Redraw();
}

// Follows the branch at the selection's start, but the history gets the view's top address, so
// that going back restores the page as it was.
void CDisAsm::GotoBranchTarget()
{
	if(IsMachineRunning())
	{
		SimpleBeep();
		return;
	}
	if(!m_context->instructionSet || !m_context->memoryMap)
	{
		return;
	}
	const uint32_t word = m_context->memoryMap->GetInstruction(m_selectionStart);
	// Checked again although the menu did so, because the command works on the selection and the
	// word as they are now.
	if(!m_context->instructionSet->IsBranch(m_context, m_selectionStart, word))
	{
		return;
	}
	const uint32_t target = m_context->instructionSet->GetBranchTarget(m_context, m_selectionStart, word);
	if(target != m_address)
	{
		HistorySave(m_address);
	}
	m_address = target;
	Redraw();
}

// The comment belongs to the selection's start, even when a range is selected. Only a null answer
// cancels; an empty text is passed on like any other.
void CDisAsm::EditComment()
{
	if(IsMachineRunning())
	{
		SimpleBeep();
		return;
	}
	const std::wstring current = Framework::MultiByteToWide(m_context->comments.Find(m_selectionStart));
	CInputBox inputBox(L"Edit Comment", L"Enter new comment:", current.c_str());
	const wchar_t* answer = inputBox.GetValue(m_hWnd);
	if(!answer)
	{
		return;
	}
	m_context->comments.InsertTag(m_selectionStart, Framework::WideToMultiByte(answer).c_str());
	Redraw();
}

// The search runs on the window's thread over 0x2000000 / 4 = 8388608 words, so the window doesn't
// respond until it ends. The results go to the console only.
void CDisAsm::FindCallers()
{
	if(IsMachineRunning())
	{
		SimpleBeep();
		return;
	}
	printf("Searching callers...\r\n");
	if(m_context->memoryMap)
	{
		for(uint32_t caller : FindDisAsmCallers(*m_context->memoryMap, m_selectionStart))
		{
			printf("JAL: 0x%08X\r\n", caller);
		}
	}
	printf("Done.\r\n");
}

void CDisAsm::ToggleBreakpoint(uint32_t address)
{
	if(IsMachineRunning())
	{
		SimpleBeep();
		return;
	}
	m_context->ToggleBreakpoint(address);
	Redraw();
}

void CDisAsm::HistorySave(uint32_t address)
{
	m_history.Save(address);
}

// The history swaps its entry with m_address in place, so the address being left is kept for the
// way forward.
void CDisAsm::HistoryGoBack()
{
	if(m_history.GoBack(m_address))
	{
		Redraw();
	}
}

void CDisAsm::HistoryGoForward()
{
	if(m_history.GoForward(m_address))
	{
		Redraw();
	}
}

// The clipboard is emptied before the text is built, so a failure after that leaves it empty.
void CDisAsm::CopyToClipboard()
{
	if(!OpenClipboard(m_hWnd))
	{
		return;
	}
	EmptyClipboard();
	uint32_t low = 0;
	uint32_t high = 0;
	GetSelectionBounds(low, high);
	try
	{
		const std::wstring text = BuildDisAsmCopyText(*m_context, low, high);
		// The extra character is the terminating zero that CF_UNICODETEXT requires: ten characters
		// take 22 bytes.
		const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
		HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
		if(memory)
		{
			if(void* target = GlobalLock(memory))
			{
				memcpy(target, text.c_str(), bytes);
				GlobalUnlock(memory);
				// After a success the system owns the block and it must not be freed here; after a
				// failure it is still ours.
				if(!SetClipboardData(CF_UNICODETEXT, memory))
				{
					GlobalFree(memory);
				}
			}
			else
			{
				GlobalFree(memory);
			}
		}
	}
	catch(...)
	{
		// The clipboard must be closed whatever failed.
		CloseClipboard();
		// OnCopy's guard reports the failure.
		throw;
	}
	CloseClipboard();
}

// Posts instead of sending, so the signalling thread doesn't wait for the window. The handle is
// loaded once, so that the test and the post use the same value.
void CDisAsm::OnMachineStateChange()
{
	if(HWND window = m_signalTarget.load())
	{
		PostMessageW(window, WM_MACHINESTATECHANGE, 0, 0);
	}
}

void CDisAsm::OnRunningStateChange()
{
	if(HWND window = m_signalTarget.load())
	{
		PostMessageW(window, WM_RUNNINGSTATECHANGE, 0, 0);
	}
}

// Leaves the view alone while the PC is on the page, so that stepping moves just the marker.
// Otherwise the PC's word becomes the top line; the mask keeps the view on the word grid, turning
// 0x100006 into 0x100004.
void CDisAsm::OnMachineStateChangeMsg()
{
	const uint32_t pc = m_context->state.pc;
	if(!GetGeometry().IsAddressVisible(m_address, pc))
	{
		m_address = pc & ~3U;
	}
	Redraw();
}

// The PC marker comes or goes with the running state, so a repaint is enough.
void CDisAsm::OnRunningStateChangeMsg()
{
	Redraw();
}

void CDisAsm::RunCommand(unsigned short id)
{
	switch(id)
	{
	case ID_GOTOPC:
		GotoPC();
		break;
	case ID_GOTOADDRESS:
		GotoAddress();
		break;
	case ID_GOTOBRANCHTARGET:
		GotoBranchTarget();
		break;
	case ID_EDITCOMMENT:
		EditComment();
		break;
	case ID_FINDCALLERS:
		FindCallers();
		break;
	case ID_HISTORYBACK:
		HistoryGoBack();
		break;
	case ID_HISTORYFORWARD:
		HistoryGoForward();
		break;
	}
}

long CDisAsm::OnCommand(unsigned short id, unsigned short, HWND)
{
	Guarded("a command", [&]() { RunCommand(id); });
	return 1;
}

long CDisAsm::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	// The base drops the back buffer and repaints.
	return CCustomDrawn::OnSize(type, width, height);
}

long CDisAsm::OnLeftButtonDown(int x, int y)
{
	if(x > GUTTER_CLICK_LIMIT)
	{
		SelectAt(y);
	}
	// Taking the focus repaints through OnSetFocus, which turns the selection bar from gray to
	// black.
	SetFocus();
	return 1;
}

long CDisAsm::OnLeftButtonDblClk(int x, int y)
{
	if(x <= GUTTER_CLICK_LIMIT)
	{
		Guarded("a breakpoint", [&]() { ToggleBreakpoint(GetGeometry().GetAddressAt(m_address, y)); });
	}
	return 1;
}

// Doesn't move the selection, so the menu's commands apply to what was selected before the click.
long CDisAsm::OnRightButtonUp(int, int)
{
	HMENU menu = CreateContextMenu();
	POINT cursor = {};
	GetCursorPos(&cursor);
	// Takes screen coordinates, as GetCursorPos gives them. The choice arrives later as a command
	// message carrying the id, so the menu can be destroyed right after this call.
	TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
	DestroyMenu(menu);
	return 1;
}

long CDisAsm::OnMouseMove(WPARAM keys, int x, int y)
{
	if((keys & MK_LBUTTON) && x > GUTTER_CLICK_LIMIT)
	{
		SelectAt(y);
	}
	return 1;
}

long CDisAsm::OnMouseWheel(short delta)
{
	// Three lines a notch, whatever the notch's size.
	if(delta < 0)
	{
		// Addresses are unsigned and wrap: one notch up from 0 puts 0xFFFFFFF4 on top.
		m_address += WHEEL_STEP;
	}
	else
	{
		m_address -= WHEEL_STEP;
	}
	Redraw();
	return 1;
}

long CDisAsm::OnVScroll(unsigned int code, unsigned int)
{
	switch(code)
	{
	case SB_LINEUP:
		m_address -= LINE_STEP;
		break;
	case SB_LINEDOWN:
		m_address += LINE_STEP;
		break;
	case SB_PAGEUP:
		m_address -= PAGE_STEP;
		break;
	case SB_PAGEDOWN:
		m_address += PAGE_STEP;
		break;
	// Thumb drags and the other codes change nothing and need no repaint.
	default:
		return 1;
	}
	Redraw();
	return 1;
}

long CDisAsm::OnKeyDown(WPARAM key)
{
	switch(key)
	{
	case VK_UP:
	case VK_DOWN:
	{
		// Minus four as an unsigned value is 0xFFFFFFFC; adding it wraps round to a subtraction,
		// so one addition serves both keys.
		const uint32_t step = (key == VK_UP) ? static_cast<uint32_t>(-4) : 4;
		m_selectionStart += step;
		// Tested after the selection has moved: stepping off either edge scrolls the view by one
		// line in the same direction.
		if(!GetGeometry().IsAddressVisible(m_address, m_selectionStart))
		{
			m_address += step;
		}
		Redraw();
		break;
	}
	case VK_F9:
		Guarded("a breakpoint", [&]() { ToggleBreakpoint(m_selectionStart); });
		break;
	}
	return 1;
}

long CDisAsm::OnCopy()
{
	Guarded("Copy", [&]() { CopyToClipboard(); });
	return 1;
}

long CDisAsm::OnSetFocus()
{
	m_focus = true;
	Redraw();
	return 1;
}

long CDisAsm::OnKillFocus()
{
	m_focus = false;
	Redraw();
	return 1;
}

// Receives what the two signal slots posted, now on the window's own thread, where the view's
// state may be changed. Other messages go to the base.
LRESULT CDisAsm::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	switch(message)
	{
	case WM_MACHINESTATECHANGE:
		Guarded("the machine state", [&]() { OnMachineStateChangeMsg(); });
		return 0;
	case WM_RUNNINGSTATECHANGE:
		Guarded("the running state", [&]() { OnRunningStateChangeMsg(); });
		return 0;
	}
	return CCustomDrawn::OnDefaultMessage(message, wparam, lparam);
}
