/*
 * Runs a modal one-line prompt. GetValue goes through CUserInteraction and turns the outcome into
 * the text or null. RunWindow disables the other windows, builds the controls and pumps messages
 * until the window is gone. An accepted Finish is the one place that clears m_cancelled, so every
 * other ending counts as a cancel.
 */
#include "framework/win32/InputBox.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/win32/AcceleratorTableGenerator.h"
#include "framework/win32/Button.h"
#include "framework/win32/Edit.h"
#include "framework/win32/GdiObj.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/Static.h"
#include "framework/win32/UserInteraction.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CInputBox";
}

// Null strings become empty ones, since a std::wstring can't be built from null.
CInputBox::CInputBox(const wchar_t* title, const wchar_t* prompt, const wchar_t* initialText)
    : m_title(title ? title : L"")
    , m_prompt(prompt ? prompt : L"")
    , m_text(initialText ? initialText : L"")
{
}

CInputBox::~CInputBox()
{
	// The controls die with the window; their objects with the layout.
	if(IsWindow())
	{
		Destroy();
	}
	m_layout.reset();
}

const wchar_t* CInputBox::GetValue(HWND parent)
{
	const bool accepted = CUserInteraction::GetInstance().RunInputBox(*this, parent);
	// The pointer leads into m_text, so a later accepted prompt or SetAnswer can invalidate it.
	return accepted ? m_text.c_str() : nullptr;
}

bool CInputBox::RunWindow(HWND parent)
{
	m_parent = parent;
	m_cancelled = true;
	// The active window, and the owner as well, so that neither takes input
	// while the prompt is up.
	m_disabledWindow = GetActiveWindow();
	if(m_disabledWindow)
	{
		EnableWindow(m_disabledWindow, FALSE);
	}
	if(parent)
	{
		EnableWindow(parent, FALSE);
	}
	// A negative height gives the character height without internal leading, here 11. The controls
	// don't own the font, so it must outlive them; this local lasts until the loop is over.
	CGdiObj<HFONT> font(CreateFontW(-11, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
	                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma"));

	// A class name can be registered once per process, so later prompts reuse it.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass = {};
		windowClass.cbSize = sizeof(windowClass);
		windowClass.style = 0;
		windowClass.lpfnWndProc = &CWindow::WndProc;
		windowClass.hInstance = GetModuleHandleW(nullptr);
		windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
		// A system colour passed as a brush is its index plus one, which keeps index 0 apart from
		// null.
		windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_MENU + 1));
		windowClass.lpszClassName = CLASS_NAME;
		RegisterClassExW(&windowClass);
	}

	// Made without WS_VISIBLE, so the controls are laid out before anything shows.
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, m_title.c_str(),
	       WS_POPUPWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME, CRect(0, 0, 300, 108), parent);
	// Finish won't run in this case, so the owners must get their input back here.
	if(!IsWindow())
	{
		EnableOwners();
		return false;
	}

	const CRect none(0, 0, 0, 0);
	m_okButton = new CButton(none, L"OK", m_hWnd, BS_DEFPUSHBUTTON);
	m_cancelButton = new CButton(none, L"Cancel", m_hWnd);
	// Scrolls sideways so that text wider than the box can still be typed.
	m_edit = new CEdit(none, m_hWnd, m_text.c_str(), ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
	// Replaces the default font that each constructor has set.
	for(HWND control : {m_okButton->m_hWnd, m_cancelButton->m_hWnd, m_edit->m_hWnd})
	{
		SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
	}
	// Selects all the text, so typing replaces the initial value.
	SendMessageW(m_edit->m_hWnd, EM_SETSEL, 0, -1);
	m_edit->SetFocus();

	// Each CLayoutWindow takes ownership of its control; the members stay as plain pointers for
	// the handlers. The empty starting rectangles are replaced by ApplyGeometry.
	m_layout = VerticalLayoutContainer(LayoutExpression(CLayoutWindow::CreateHorizontallyStretched(
	                                       100, 14, new CStatic(m_hWnd, m_prompt.c_str()))) +
	                                   CLayoutWindow::CreateHorizontallyStretched(100, 20, m_edit) +
	                                   HorizontalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) +
	                                                             CLayoutWindow::CreateFixed(75, 23, m_okButton) +
	                                                             CLayoutWindow::CreateFixed(75, 23, m_cancelButton)) +
	                                   CLayoutStretch::Create())
	               .GetLayoutObject();
	const CRect client = GetClientRect();
	// Margins of 10 at the sides and 7 above and below: a client area of 294 by 102 leaves 274 by
	// 88.
	m_layout->SetRect(client.Left() + 10, client.Top() + 7, client.Right() - 10, client.Bottom() - 7);
	m_layout->ApplyGeometry();

	CAcceleratorTableGenerator generator;
	generator.Insert(COMMAND_ACCEPT, VK_RETURN, FVIRTKEY);
	generator.Insert(COMMAND_CANCEL, VK_ESCAPE, FVIRTKEY);
	HACCEL accelerators = generator.Create();

	Center(nullptr);
	Show(SW_SHOW);
	// The null window filter fetches messages for all windows of this thread, so the disabled ones
	// still repaint.
	while(IsWindow())
	{
		MSG message;
		const BOOL result = GetMessageW(&message, nullptr, 0, 0);
		if(result == 0 || result == -1)
		{
			// The program is ending: cancel, and leave the quit request for
			// the outer loop.
			Finish(false);
			if(result == 0)
			{
				PostQuitMessage(static_cast<int>(message.wParam));
			}
			break;
		}
		// Comes before dispatch so that Enter and Escape reach this window and not the focused
		// control. A translated key has already been sent as WM_COMMAND and must not be dispatched
		// too.
		if(!TranslateAcceleratorW(m_hWnd, accelerators, &message))
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}
	DestroyAcceleratorTable(accelerators);
	// Deletes the control objects, so the pointers to them are cleared next.
	m_layout.reset();
	m_okButton = nullptr;
	m_cancelButton = nullptr;
	m_edit = nullptr;
	return !m_cancelled;
}

const std::wstring& CInputBox::GetTitle() const
{
	return m_title;
}

const std::wstring& CInputBox::GetPrompt() const
{
	return m_prompt;
}

const std::wstring& CInputBox::GetCurrentText() const
{
	return m_text;
}

void CInputBox::SetAnswer(const std::wstring& answer)
{
	m_text = answer.substr(0, MAX_TEXT);
}

void CInputBox::EnableOwners()
{
	// The window disabled at the start may not be the parent; both get back
	// their input.
	if(m_disabledWindow && m_disabledWindow != m_parent)
	{
		EnableWindow(m_disabledWindow, TRUE);
	}
	if(m_parent)
	{
		EnableWindow(m_parent, TRUE);
		SetForegroundWindow(m_parent);
	}
	m_disabledWindow = nullptr;
}

void CInputBox::Finish(bool accepted)
{
	if(accepted)
	{
		// The extra element holds the terminating null, which the count passed includes. The text
		// is read before Destroy, since the edit goes with the window.
		wchar_t text[MAX_TEXT + 1] = {};
		GetWindowTextW(m_edit->m_hWnd, text, MAX_TEXT + 1);
		m_text = text;
	}
	m_cancelled = !accepted;
	// The owners are enabled before the window goes; with them still disabled, Windows would
	// activate some other window.
	EnableOwners();
	Destroy();
}

long CInputBox::OnCommand(unsigned short id, unsigned short notifyCode, HWND control)
{
	// The buttons are null while the window is being created and again after the loop.
	const bool fromOk = m_okButton && control == m_okButton->m_hWnd && notifyCode == BN_CLICKED;
	const bool fromCancel = m_cancelButton && control == m_cancelButton->m_hWnd && notifyCode == BN_CLICKED;
	// Accelerators arrive without a control handle and are told apart by id; the buttons are told
	// apart by handle.
	if(fromOk || (!control && id == COMMAND_ACCEPT))
	{
		Finish(true);
		return 0;
	}
	if(fromCancel || (!control && id == COMMAND_CANCEL))
	{
		Finish(false);
		return 0;
	}
	return 1;
}

long CInputBox::OnSysCommand(unsigned int command, LPARAM)
{
	// The low four bits are masked off: 0xF063 becomes 0xF060, which is SC_CLOSE.
	if((command & 0xFFF0) == SC_CLOSE)
	{
		// The default processing then closes the window.
		m_cancelled = true;
		EnableOwners();
	}
	return 1;
}
