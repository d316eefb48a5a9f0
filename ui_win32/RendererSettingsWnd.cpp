/*
 * Lets the user switch three renderer options and lists which OpenGL features the handler reports.
 * The constructor copies the preferences into members, and clicks on the check boxes change those
 * copies alone. OK writes them back to the handler's configuration before closing, while Cancel
 * closes and leaves the stored values as they were. The extension report is filled in once, during
 * construction.
 */
#include "ui_win32/RendererSettingsWnd.h"
#include "framework/LayoutExpression.h"
#include "framework/LayoutStretch.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/Static.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"RendererSettingsWnd";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

	void SetCheck(HWND box, bool checked)
	{
		SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
	}
}

// The controls are created at 1 x 1 and get their size from the layout, so anything that depends
// on a real size, such as the column widths, has to come after ApplyGeometry.
CRendererSettingsWnd::CRendererSettingsWnd(HWND parent, CGSH_OpenGL& handler)
    : CModalWindow(parent)
    , m_handler(handler)
    , m_config(handler.GetConfig())
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		windowClass.style = CS_HREDRAW | CS_VREDRAW;
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, L"Renderer Settings", WINDOW_STYLE, CRect(0, 0, 400, 300), parent);

	const CRect none(0, 0, 1, 1);
	m_okButton = new CButton(none, L"OK", m_hWnd);
	m_cancelButton = new CButton(none, L"Cancel", m_hWnd);

	// The members hold the state while the window is open; the boxes only display it.
	m_linesAsQuads = ReadPreference(CGSH_OpenGL::PREF_LINEASQUADS);
	m_forceBilinearTextures = ReadPreference(CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES);
	m_forceFlippingVSync = ReadPreference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC);
	// BS_CHECKBOX boxes don't change their own mark when clicked, so OnCommand has to flip the
	// value and set the mark itself.
	m_linesAsQuadsBox = new CButton(none, L"Render lines using quads", m_hWnd, BS_CHECKBOX);
	m_forceBilinearBox = new CButton(none, L"Force bilinear texture sampling", m_hWnd, BS_CHECKBOX);
	m_forceFlippingBox = new CButton(none, L"Force buffer flipping at V-Sync", m_hWnd, BS_CHECKBOX);
	SetCheck(*m_linesAsQuadsBox, m_linesAsQuads);
	SetCheck(*m_forceBilinearBox, m_forceBilinearTextures);
	SetCheck(*m_forceFlippingBox, m_forceFlippingVSync);

	m_extensionList = new CListView(none, m_hWnd, LVS_REPORT | LVS_SORTASCENDING | LVS_NOSORTHEADER);
	m_extensionList->SetExtendedListViewStyle(LVS_EX_FULLROWSELECT);

	// Rows are stacked from top to bottom in the order they are added here. In the last one, the
	// stretch before the buttons takes the spare width and pushes them to the right.
	m_layout =
	    VerticalLayoutContainer(
	        LayoutExpression(CLayoutWindow::CreateHorizontallyStretched(100, 15, m_linesAsQuadsBox)) +
	        CLayoutWindow::CreateHorizontallyStretched(100, 15, m_forceBilinearBox) +
	        CLayoutWindow::CreateHorizontallyStretched(100, 15, m_forceFlippingBox) +
	        CLayoutWindow::CreateHorizontallyStretched(100, 2, new CStatic(none, m_hWnd, SS_ETCHEDHORZ)) +
	        CLayoutWindow::CreateHorizontallyStretched(100, 15,
	                                                   new CStatic(m_hWnd, L"OpenGL extension availability report:")) +
	        CLayoutWindow::CreateCustom(100, 100, 1, 1, m_extensionList, false) +
	        CLayoutWindow::CreateHorizontallyStretched(
	            100, 30,
	            new CStatic(m_hWnd, L"For more information about the consequences of the absence of an extension, "
	                                L"please consult the documentation.")) +
	        HorizontalLayoutContainer(LayoutExpression(CLayoutStretch::Create()) +
	                                  CLayoutWindow::CreateFixed(100, 23, m_okButton) +
	                                  CLayoutWindow::CreateFixed(100, 23, m_cancelButton)))
	        .GetLayoutObject();
	const CRect client = GetClientRect();
	// Leaves 10 pixels free on each side: a client area 390 wide gives a layout from x = 10 to x =
	// 380.
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();

	// Measured after the layout has been applied; before that the list is still 1 x 1. A width of
	// 360 gives columns of 270 and 90.
	const int width = m_extensionList->GetClientRect().Width();
	m_extensionList->InsertColumn(0, L"Extension", width * 3 / 4);
	m_extensionList->InsertColumn(1, L"Availability", width / 4);
	// Both columns must exist by now, since the report writes text into column 1.
	FillExtensionReport();
}

// The window may already have been destroyed when it was closed, hence the check. The layout,
// which refers to the controls, is let go after the window.
CRendererSettingsWnd::~CRendererSettingsWnd()
{
	if(IsWindow())
	{
		Destroy();
	}
	m_layout.reset();
}

// Called for OK alone; until then the configuration keeps its old values.
void CRendererSettingsWnd::SaveSettings()
{
	WritePreference(CGSH_OpenGL::PREF_LINEASQUADS, m_linesAsQuads);
	WritePreference(CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES, m_forceBilinearTextures);
	WritePreference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC, m_forceFlippingVSync);
}

HWND CRendererSettingsWnd::GetLinesAsQuadsBox() const
{
	return *m_linesAsQuadsBox;
}

HWND CRendererSettingsWnd::GetForceBilinearBox() const
{
	return *m_forceBilinearBox;
}

HWND CRendererSettingsWnd::GetForceFlippingBox() const
{
	return *m_forceFlippingBox;
}

HWND CRendererSettingsWnd::GetOkButton() const
{
	return *m_okButton;
}

HWND CRendererSettingsWnd::GetCancelButton() const
{
	return *m_cancelButton;
}

CListView& CRendererSettingsWnd::GetExtensionList()
{
	return *m_extensionList;
}

// Returns 1 for commands it doesn't deal with, which are those that aren't clicks or don't come
// from a control, and 0 for clicks from a control.
long CRendererSettingsWnd::OnCommand(unsigned short, unsigned short notifyCode, HWND control)
{
	if(notifyCode != BN_CLICKED || !control)
	{
		return 1;
	}
	// Each entry pairs a box with a reference to its member, so flipping the value in the loop
	// changes the member itself. Another option needs an entry here as well as its read and write.
	struct BOX
	{
		CButton* box;
		bool& value;
	} boxes[] = {
	    {m_linesAsQuadsBox, m_linesAsQuads},
	    {m_forceBilinearBox, m_forceBilinearTextures},
	    {m_forceFlippingBox, m_forceFlippingVSync},
	};
	for(auto& item : boxes)
	{
		if(control == item.box->m_hWnd)
		{
			item.value = !item.value;
			SetCheck(control, item.value);
			return 0;
		}
	}
	if(control == m_okButton->m_hWnd)
	{
		// Saved before closing, while the window and its values are certainly still in place.
		SaveSettings();
		Close();
	}
	else if(control == m_cancelButton->m_hWnd)
	{
		Close();
	}
	return 0;
}

// Takes one copy of the handler's report and turns each flag into a row. The rows are listed here
// in no special order, because the list sorts them by name.
void CRendererSettingsWnd::FillExtensionReport()
{
	const CGSH_OpenGL::EXTENSION_REPORT report = m_handler.GetExtensionReport();
	const struct
	{
		const wchar_t* text;
		bool present;
	} rows[] = {
	    {L"glColorTable function", report.hasColorTable},
	    {L"glBlendColor function", report.hasBlendColor},
	    {L"GL_UNSIGNED_SHORT_1_5_5_5_REV texture format", report.hasRgba5551},
	    {L"glBlendEquation function", report.hasBlendEquation},
	    {L"glFogCoordf function", report.hasFogCoord},
	};
	for(const auto& row : rows)
	{
		// The list sorts itself: the inserted row's index is where it went.
		const int index = m_extensionList->InsertItem(m_extensionList->GetItemCount(), row.text, 0);
		m_extensionList->SetItemText(index, 1, row.present ? L"Present" : L"Absent");
	}
}

// A preference that isn't registered reads as false, so its box starts unchecked.
bool CRendererSettingsWnd::ReadPreference(const char* name) const
{
	auto preference = m_config.FindBooleanPreference(name);
	return preference ? preference->GetValue() : false;
}

// Sets an existing preference and does nothing for a name that isn't registered; it doesn't create
// one.
void CRendererSettingsWnd::WritePreference(const char* name, bool value)
{
	if(auto preference = m_config.FindBooleanPreference(name))
	{
		preference->SetValue(value);
	}
}
