/*
 * Builds a modal box with an icon beside a line of version text. The constructor does all the work
 * in order: window class, window, controls, then nested layouts that place the controls inside a
 * 10 pixel margin. The destructor takes the window down first, then the layout with the control
 * objects, then the icon image.
 */
#include "ui_win32/AboutWnd.h"
#include "framework/HorizontalLayout.h"
#include "framework/LayoutStretch.h"
#include "framework/VerticalLayout.h"
#include "framework/win32/LayoutWindow.h"
#include "ui_win32/VersionInfo.h"
#include "ui_win32/resource.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"AboutWnd";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
	const int ICON_SIZE = 48;
}

CAboutWnd::CAboutWnd(HWND parent)
    : CModalWindow(parent)
{
	// A class name can be registered once per process, so a second About window reuses the first
	// one's class.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, L"About Tarvex!", WINDOW_STYLE, CRect(0, 0, 360, 101), parent);

	m_icon = new CStatic(CRect(0, 0, ICON_SIZE, ICON_SIZE), m_hWnd, SS_ICON);
	// Loaded without LR_SHARED, so the handle belongs to this object and the destructor has to
	// free it.
	m_iconImage = static_cast<HICON>(
	    LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, ICON_SIZE, ICON_SIZE, 0));
	SendMessageW(*m_icon, STM_SETICON, reinterpret_cast<WPARAM>(m_iconImage), 0);
	m_versionLabel = new CStatic(m_hWnd, CVersionInfo::GetAboutLine().c_str());

	auto iconColumn = CVerticalLayout::Create(5);
	iconColumn->AppendObject(CLayoutWindow::CreateFixed(ICON_SIZE, ICON_SIZE, m_icon));
	// The stretch takes the height left over, which keeps the icon at the top.
	iconColumn->AppendObject(CLayoutStretch::Create());
	auto textColumn = CVerticalLayout::Create(3);
	textColumn->AppendObject(CLayoutWindow::CreateHorizontallyStretched(100, 15, m_versionLabel));
	textColumn->AppendObject(CLayoutStretch::Create());
	// The text takes the width the icon leaves.
	textColumn->SetHorizontalStretch(1);
	auto row = CHorizontalLayout::Create(10);
	row->AppendObject(iconColumn);
	row->AppendObject(textColumn);
	auto root = CVerticalLayout::Create(5);
	root->AppendObject(row);
	root->AppendObject(CLayoutStretch::Create());
	m_layout = root;

	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();
}

CAboutWnd::~CAboutWnd()
{
	if(IsWindow())
	{
		Destroy();
	}
	m_layout.reset();
	if(m_iconImage)
	{
		// Freed last, when the control that showed it is gone.
		DestroyIcon(m_iconImage);
	}
}

HWND CAboutWnd::GetIconControl() const
{
	return *m_icon;
}

HWND CAboutWnd::GetVersionLabel() const
{
	return *m_versionLabel;
}
