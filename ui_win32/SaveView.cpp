/*
 * Builds the details pane out of native controls, fills them from the selected save and runs the
 * commands that act on it. The constructor makes the controls, keeps each handle in m_controls,
 * lays them out and only then registers callbacks under those handles; a click travels from
 * OnCommand through the command sink to its callback. SetSave and SetIconType bring the controls
 * and the preview to the same state. The save is held as a bare pointer, so it must stay alive
 * until SetSave replaces it.
 */
#include "ui_win32/SaveView.h"
#include <cstdio>
#include "framework/GridLayout.h"
#include "framework/HorizontalLayout.h"
#include "framework/LayoutStretch.h"
#include "framework/PathUtils.h"
#include "framework/VerticalLayout.h"
#include "framework/win32/Button.h"
#include "framework/win32/Edit.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/OpenFileDialog.h"
#include "framework/win32/Static.h"
#include "framework/win32/UserInteraction.h"
#include "ui_win32/SaveViewIconViewWnd.h"
#include "ui_win32/saves/ReplacingFile.h"
#include "ui_win32/saves/Save.h"
#include "ui_win32/saves/SaveExporter.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CSaveView";
	// A placeholder for new controls; RefreshLayout gives them their real place and size.
	const RECT NO_RECT = {0, 0, 1, 1};
	const int MARGIN = 10;

	// Each byte becomes one wide character with no code page involved, so the text is expected to
	// be ASCII.
	std::wstring Widen(const std::string& text)
	{
		return std::wstring(text.begin(), text.end());
	}
}

// Registering a control a second time replaces its callback.
void CSaveView::CCommandSink::RegisterCallback(HWND control, const CallbackType& callback)
{
	m_callbacks[control] = callback;
}

// A control without a callback, such as one of the edit boxes, yields 1; the callbacks registered
// by the pane all yield 0.
long CSaveView::CCommandSink::OnCommand(HWND control)
{
	auto callback = m_callbacks.find(control);
	return (callback == m_callbacks.end()) ? 1 : callback->second();
}

CSaveView::CSaveView(HWND parent, const RECT& rect)
{
	// A window class is registered once per process, so a second pane finds it already there.
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
		windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
		// Windows takes a system colour as a brush only when its index is raised by one.
		windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
		RegisterClassExW(&windowClass);
	}
	Create(0, CLASS_NAME, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent);

	// Hands back a finished layout object, while the button helper below returns the bare window,
	// because buttons are wrapped at differing sizes. Both store the handle in m_controls, which
	// the callback registrations further down depend on.
	auto edit = [&](CONTROL control)
	{
		auto window = new CEdit(NO_RECT, m_hWnd, L"", ES_READONLY | ES_AUTOHSCROLL);
		m_controls[control] = window->m_hWnd;
		return CLayoutWindow::CreateHorizontallyStretched(300, 23, window);
	};
	auto button = [&](CONTROL control, const wchar_t* text, DWORD style = BS_PUSHBUTTON)
	{
		auto window = new CButton(NO_RECT, text, m_hWnd, style);
		m_controls[control] = window->m_hWnd;
		return window;
	};
	auto label = [&](const wchar_t* text)
	{ return CLayoutWindow::CreateHorizontallyStretched(100, 23, new CStatic(m_hWnd, text)); };

	// Two columns by five rows, addressed as column, then row. Row 1 has no label, since it holds
	// the second line of the title.
	auto grid = std::make_shared<CGridLayout>(2, 5, 5);
	grid->SetObject(0, 0, label(L"Name:"));
	grid->SetObject(1, 0, edit(CONTROL_NAME1));
	grid->SetObject(1, 1, edit(CONTROL_NAME2));
	grid->SetObject(0, 2, label(L"Size:"));
	grid->SetObject(1, 2, edit(CONTROL_SIZE));
	grid->SetObject(0, 3, label(L"Id:"));
	auto idRow = CHorizontalLayout::Create();
	idRow->AppendObject(edit(CONTROL_ID));
	idRow->AppendObject(CLayoutWindow::CreateFixed(100, 23, button(CONTROL_OPENFOLDER, L"Open folder...")));
	grid->SetObject(1, 3, idRow);
	grid->SetObject(0, 4, label(L"Last Modified:"));
	grid->SetObject(1, 4, edit(CONTROL_LASTMODIFIED));

	auto commandRow = CHorizontalLayout::Create();
	commandRow->AppendObject(CLayoutWindow::CreateFixed(100, 23, button(CONTROL_EXPORT, L"Export...")));
	commandRow->AppendObject(CLayoutWindow::CreateFixed(100, 23, button(CONTROL_DELETE, L"Delete")));
	commandRow->AppendObject(CLayoutStretch::Create());

	// The preview starts its render thread in its own constructor, so from here on it draws and
	// answers commands.
	m_iconView = new CIconViewWnd(m_hWnd, NO_RECT);
	auto previewRow = CHorizontalLayout::Create();
	previewRow->AppendObject(CLayoutWindow::CreateCustom(50, 50, 1, 1, m_iconView, true));
	previewRow->SetVerticalStretch(1);

	auto radioRow = CHorizontalLayout::Create();
	const std::pair<CONTROL, const wchar_t*> radios[] = {
	    {CONTROL_NORMALICON, L"Normal Icon"},
	    {CONTROL_COPYINGICON, L"Copying Icon"},
	    {CONTROL_DELETINGICON, L"Deleting Icon"},
	};
	// BS_RADIOBUTTON, unlike the automatic kind, doesn't change its check mark when clicked.
	// SetIconType sets all three marks itself, which keeps exactly one of them checked.
	for(const auto& radio : radios)
	{
		radioRow->AppendObject(
		    CLayoutWindow::CreateHorizontallyStretched(50, 23, button(radio.first, radio.second, BS_RADIOBUTTON)));
	}

	auto root = CVerticalLayout::Create();
	root->AppendObject(grid);
	root->AppendObject(commandRow);
	root->AppendObject(previewRow);
	root->AppendObject(radioRow);
	m_layout = root;

	// The handles are the keys, so this has to come after the controls exist; before that every
	// entry in m_controls is null.
	m_commandSink.RegisterCallback(m_controls[CONTROL_OPENFOLDER], [this]() { return OpenSaveFolder(); });
	m_commandSink.RegisterCallback(m_controls[CONTROL_EXPORT], [this]() { return ExportSave(); });
	m_commandSink.RegisterCallback(m_controls[CONTROL_DELETE], [this]() { return DeleteSave(); });
	m_commandSink.RegisterCallback(m_controls[CONTROL_NORMALICON],
	                               [this]()
	                               {
		                               SetIconType(ICON_NORMAL);
		                               return 0;
	                               });
	m_commandSink.RegisterCallback(m_controls[CONTROL_COPYINGICON],
	                               [this]()
	                               {
		                               SetIconType(ICON_COPYING);
		                               return 0;
	                               });
	m_commandSink.RegisterCallback(m_controls[CONTROL_DELETINGICON],
	                               [this]()
	                               {
		                               SetIconType(ICON_DELETING);
		                               return 0;
	                               });

	// Any WM_SIZE sent during Create came before there was a layout, so the first arrangement is
	// done by hand.
	RefreshLayout();
	// The preview already starts with the normal icon; this call is what checks the matching radio
	// button.
	SetIconType(ICON_NORMAL);
	// Starts with nothing selected: dashes in the fields and the commands disabled.
	SetSave(nullptr);
}

CSaveView::~CSaveView()
{
	// The layout owns the controls, the preview (and its thread) among them.
	m_layout.reset();
	Destroy();
}

HWND CSaveView::GetControl(CONTROL control) const
{
	return m_controls[control];
}

CSaveView::CIconViewWnd* CSaveView::GetIconView() const
{
	return m_iconView;
}

// The control handle alone picks the callback; the id and the notification code play no part.
long CSaveView::OnCommand(unsigned short id, unsigned short notifyCode, HWND control)
{
	return m_commandSink.OnCommand(control);
}

long CSaveView::OnSize(unsigned int type, unsigned int width, unsigned int height)
{
	RefreshLayout();
	return TRUE;
}

void CSaveView::RefreshLayout()
{
	// Create can send WM_SIZE while the constructor is still running, before the layout is built.
	if(m_layout == nullptr)
	{
		return;
	}
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	// A client area of 400 by 300 leaves the layout the rectangle from 10, 10 to 390, 290.
	m_layout->SetRect(client.left + MARGIN, client.top + MARGIN, client.right - MARGIN, client.bottom - MARGIN);
	m_layout->ApplyGeometry();
}

// Months count from 1, and adding 11 modulo 12 turns them into table indexes: 1 gives 0 (Jan) and
// 12 gives 11 (Dec). A month of 0 gives 11, which still lies inside the table.
std::wstring CSaveView::FormatTime(int64_t seconds)
{
	static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
	                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
	CSaveExporter::PSUTIME time = CSaveExporter::ToPsuTime(seconds);
	char text[64];
	snprintf(text, sizeof(text), "%d-%s-%02d %02d:%02d:%02d", time.year, months[(time.month + 11) % 12], time.day,
	         time.hour, time.minute, time.second);
	return Widen(text);
}

// The preview's SetSave waits for the render thread, so once this returns neither the pane nor
// that thread uses the previous save. Whoever frees a save that is on show must first call this
// with another one or with null.
void CSaveView::SetSave(const CSave* save)
{
	m_save = save;
	if(save != nullptr)
	{
		const std::wstring& name = save->GetName();
		// Two bytes a character, as the system lays titles out.
		size_t split = std::min<size_t>(name.size(), save->GetSecondLineStartPosition() / 2);
		// A second line starting at byte 32 splits the title after 16 characters. The split is
		// capped at the title's length, so a 10 character title goes whole into the first box and
		// substr gets 10, a valid position that yields an empty second line.
		SetWindowTextW(m_controls[CONTROL_NAME1], name.substr(0, split).c_str());
		SetWindowTextW(m_controls[CONTROL_NAME2], name.substr(split).c_str());
		SetWindowTextW(m_controls[CONTROL_SIZE], (std::to_wstring(save->GetSize()) + L" bytes").c_str());
		SetWindowTextW(m_controls[CONTROL_ID], Widen(save->GetId()).c_str());
		SetWindowTextW(m_controls[CONTROL_LASTMODIFIED], FormatTime(save->GetLastModificationTime()).c_str());
	}
	else
	{
		SetWindowTextW(m_controls[CONTROL_NAME1], L"--");
		SetWindowTextW(m_controls[CONTROL_NAME2], L"");
		SetWindowTextW(m_controls[CONTROL_SIZE], L"--");
		SetWindowTextW(m_controls[CONTROL_ID], L"--");
		SetWindowTextW(m_controls[CONTROL_LASTMODIFIED], L"--");
	}
	m_iconView->SetSave(save);
	for(CONTROL control : {CONTROL_OPENFOLDER, CONTROL_NORMALICON, CONTROL_COPYINGICON, CONTROL_DELETINGICON,
	                       CONTROL_EXPORT, CONTROL_DELETE})
	{
		EnableWindow(m_controls[control], save != nullptr);
	}
}

// The choice outlasts the save: SetSave doesn't reset it, so the next save is shown with the same
// kind of icon.
void CSaveView::SetIconType(ICONTYPE iconType)
{
	m_iconType = iconType;
	m_iconView->SetIconType(iconType);
	SendMessageW(m_controls[CONTROL_NORMALICON], BM_SETCHECK, iconType == ICON_NORMAL ? BST_CHECKED : BST_UNCHECKED, 0);
	SendMessageW(m_controls[CONTROL_DELETINGICON], BM_SETCHECK, iconType == ICON_DELETING ? BST_CHECKED : BST_UNCHECKED,
	             0);
	SendMessageW(m_controls[CONTROL_COPYINGICON], BM_SETCHECK, iconType == ICON_COPYING ? BST_CHECKED : BST_UNCHECKED,
	             0);
}

long CSaveView::OpenSaveFolder()
{
	if(m_save != nullptr)
	{
		// The overload with an error code reports failure without throwing out of the message
		// handler. An absolute path frees the shell from depending on the working directory.
		std::error_code error;
		auto path = std::filesystem::absolute(m_save->GetPath(), error);
		CUserInteraction::GetInstance().ShellOpen(m_hWnd, path.native(), SW_SHOW);
	}
	return 0;
}

long CSaveView::ExportSave()
{
	if(m_save == nullptr)
	{
		return 0;
	}
	COpenFileDialog dialog;
	// The filter is a list of description and pattern pairs that ends with an empty string; the
	// literal's own terminator supplies the second closing null.
	dialog.m_OFN.lpstrFilter = L"EMS Memory Adapter Save Dumps (*.psu)\0*.psu\0";
	HWND manager = ::GetParent(m_hWnd);
	// The parent window is disabled while the dialog is up and enabled again before the result is
	// looked at, so cancelling can't leave it locked.
	EnableWindow(manager, FALSE);
	int chosen = dialog.ShowOpenDialog(manager);
	EnableWindow(manager, TRUE);
	if(chosen == 0)
	{
		return 0;
	}
	auto& interaction = CUserInteraction::GetInstance();
	// Written beside the chosen name and renamed over it once whole.
	CReplacingFile output(std::filesystem::path(dialog.m_sFile));
	if(!output.IsOpen())
	{
		interaction.ShowMessageBox(m_hWnd, L"Couldn't open file for writing.", nullptr, MB_ICONERROR);
		return 0;
	}
	// Success is reported only after Commit. An exception from the export or from Commit goes to
	// the handler, which discards the output and shows the reason.
	try
	{
		CSaveExporter::ExportPSU(output.GetStream(), m_save->GetPath());
		output.Commit();
		interaction.ShowMessageBox(m_hWnd, L"Save exported successfully.", nullptr, MB_ICONINFORMATION);
	}
	catch(const std::exception& exception)
	{
		output.Discard();
		std::string text = exception.what();
		interaction.ShowMessageBox(m_hWnd, L"Couldn't export save:\r\n\r\n" + Widen(text), nullptr, MB_ICONERROR);
	}
	return 0;
}

// Only raises the signal; the deleting is up to its listeners. m_save isn't touched after the
// signal, so a listener may call SetSave from inside it.
long CSaveView::DeleteSave()
{
	if(m_save != nullptr)
	{
		OnDeleteClicked(m_save);
	}
	return 0;
}
