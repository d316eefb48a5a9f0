/*
 * Shows the saves of two memory-card folders in a modal window and lets the user import or delete
 * them. Choosing a card hands it to the list view, whose selection signal passes a save on to the
 * details view; a delete request from that view comes back here as a signal. The saves belong to
 * the CMemoryCard objects, and the views work with plain pointers to them. So before a card is
 * rescanned the list is given a null card, and it gets the real one back afterwards.
 */
#include "ui_win32/McManagerWnd.h"
#include <shellapi.h>
#include "framework/Config.h"
#include "framework/HorizontalLayout.h"
#include "framework/LayoutStretch.h"
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "framework/Utf8.h"
#include "framework/VerticalLayout.h"
#include "framework/win32/Button.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/LayoutWindow.h"
#include "framework/win32/OpenFileDialog.h"
#include "framework/win32/UserInteraction.h"
#include "ps2/PS2VM_Preferences.h"
#include "ui_win32/MemoryCardView.h"
#include "ui_win32/SaveView.h"
#include "ui_win32/saves/MemoryCard.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"CMcManagerWnd";
	const RECT NO_RECT = {0, 0, 1, 1};
	const int MARGIN = 10;

	// A preference that isn't registered gives an empty path, and the card is then built on that.
	std::filesystem::path CardPath(CConfig& config, const char* name)
	{
		auto preference = config.FindStringPreference(name);
		return preference ? PathFromUtf8(preference->GetValue()) : std::filesystem::path();
	}

	// Each byte becomes one wide character with no decoding, which fits ASCII messages; paths go
	// through Utf8ToWide instead.
	std::wstring Widen(const std::string& text)
	{
		return std::wstring(text.begin(), text.end());
	}
}

// The order matters: the cards are scanned before the list is given one, the signals are connected
// before SelectMemoryCard causes the first selection, and the layout is complete before
// RefreshLayout uses it. The child controls start at 1 x 1 because the layout gives them their
// real places.
CMcManagerWnd::CMcManagerWnd(HWND parent, CConfig& config)
    : CModalWindow(parent)
{
	m_memoryCards[0] = std::make_unique<CMemoryCard>(CardPath(config, PREF_PS2_MC0_DIRECTORY));
	m_memoryCards[1] = std::make_unique<CMemoryCard>(CardPath(config, PREF_PS2_MC1_DIRECTORY));
	for(auto& card : m_memoryCards)
	{
		card->ScanSaves();
	}

	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
		windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
		windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
		RegisterClassExW(&windowClass);
	}
	RECT rect = {0, 0, 600, 500};
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, L"Memory Card Manager",
	       WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent);

	m_cardList = new CComboBox(NO_RECT, m_hWnd);
	m_importButton = new CButton(NO_RECT, L"Import Save(s)...", m_hWnd);
	m_closeButton = new CButton(NO_RECT, L"Close", m_hWnd);
	m_memoryCardView = new CMemoryCardView(m_hWnd, NO_RECT);
	m_saveView = new CSaveView(m_hWnd, NO_RECT);
	m_deleteConnection = m_saveView->OnDeleteClicked.connect([this](const CSave* save) { DeleteSave(save); });
	m_selectionConnection =
	    m_memoryCardView->OnSelectionChange.connect([this](const CSave* save) { m_saveView->SetSave(save); });

	const wchar_t* const cardNames[] = {L"Memory Card Slot 0 (mc0)", L"Memory Card Slot 1 (mc1)"};
	for(int i = 0; i < 2; i++)
	{
		// The item data carries the card's index, so SelectMemoryCard doesn't depend on the row's
		// position in the list.
		LRESULT index = SendMessageW(m_cardList->m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cardNames[i]));
		SendMessageW(m_cardList->m_hWnd, CB_SETITEMDATA, index, i);
	}
	// CB_SETCURSEL sends no CBN_SELCHANGE, which is why SelectMemoryCard is called by hand further
	// down.
	SendMessageW(m_cardList->m_hWnd, CB_SETCURSEL, 0, 0);

	auto topRow = CHorizontalLayout::Create();
	topRow->AppendObject(CLayoutWindow::CreateFixed(200, 23, m_cardList));
	topRow->AppendObject(CLayoutWindow::CreateFixed(100, 23, m_importButton));
	topRow->AppendObject(CLayoutStretch::Create());
	auto middleRow = CHorizontalLayout::Create();
	middleRow->AppendObject(CLayoutWindow::CreateCustom(130, 100, 0, 1, m_memoryCardView, true));
	middleRow->AppendObject(CLayoutWindow::CreateCustom(100, 100, 1, 1, m_saveView, true));
	middleRow->SetVerticalStretch(1);
	auto bottomRow = CHorizontalLayout::Create();
	bottomRow->AppendObject(CLayoutStretch::Create());
	bottomRow->AppendObject(CLayoutWindow::CreateFixed(100, 23, m_closeButton));
	auto root = CVerticalLayout::Create();
	root->AppendObject(topRow);
	root->AppendObject(middleRow);
	root->AppendObject(bottomRow);
	m_layout = root;
	RefreshLayout();

	SelectMemoryCard();
	Center(parent);
	Show(SW_SHOW);
}

// The signals are disconnected first, so that nothing the views send while being torn down calls
// back into this window. The cards are members and outlive this body, so they are still there
// while the render thread finishes.
CMcManagerWnd::~CMcManagerWnd()
{
	m_deleteConnection.disconnect();
	m_selectionConnection.disconnect();
	// The views go first, their render threads with them, then the saves
	// they drew.
	m_layout.reset();
	Destroy();
}

HWND CMcManagerWnd::GetCardList() const
{
	return m_cardList->m_hWnd;
}

HWND CMcManagerWnd::GetImportButton() const
{
	return m_importButton->m_hWnd;
}

HWND CMcManagerWnd::GetCloseButton() const
{
	return m_closeButton->m_hWnd;
}

CMemoryCardView* CMcManagerWnd::GetMemoryCardView() const
{
	return m_memoryCardView;
}

CSaveView* CMcManagerWnd::GetSaveView() const
{
	return m_saveView;
}

const CMemoryCard* CMcManagerWnd::GetCurrentMemoryCard() const
{
	return m_currentMemoryCard;
}

// Insets the layout by the margin on each side: a client area 590 wide gives a layout from x = 10
// to x = 580.
void CMcManagerWnd::RefreshLayout()
{
	RECT client = {};
	::GetClientRect(m_hWnd, &client);
	m_layout->SetRect(client.left + MARGIN, client.top + MARGIN, client.right - MARGIN, client.bottom - MARGIN);
	m_layout->ApplyGeometry();
	// The drop-down list's height is that of its open list.
	RECT list = {};
	::GetWindowRect(m_cardList->m_hWnd, &list);
	// This has to follow ApplyGeometry, which sizes the control for its row: the width from the
	// layout is kept and only the height is replaced.
	SetWindowPos(m_cardList->m_hWnd, nullptr, 0, 0, list.right - list.left, 100, SWP_NOMOVE | SWP_NOZORDER);
}

// Controls are told apart by window handle, not by id. The combo box also reports events such as
// opening and closing its list, so its notification code is checked too.
long CMcManagerWnd::OnCommand(unsigned short id, unsigned short notifyCode, HWND control)
{
	if(control == m_closeButton->m_hWnd)
	{
		Close();
	}
	else if(control == m_importButton->m_hWnd)
	{
		ImportSaves();
	}
	else if(control == m_cardList->m_hWnd && notifyCode == CBN_SELCHANGE)
	{
		SelectMemoryCard();
	}
	return 1;
}

void CMcManagerWnd::SelectMemoryCard()
{
	// The view lets go of the card, acknowledged by its thread, first.
	m_memoryCardView->SetMemoryCard(nullptr);
	LRESULT selection = SendMessageW(m_cardList->m_hWnd, CB_GETCURSEL, 0, 0);
	LRESULT index = (selection == CB_ERR) ? 0 : SendMessageW(m_cardList->m_hWnd, CB_GETITEMDATA, selection, 0);
	// With no selection, or item data other than 1, the first card is used, so the array index is
	// 0 or 1 whatever the control answers.
	m_currentMemoryCard = m_memoryCards[(index == 1) ? 1 : 0].get();
	// Handing over the card also selects its first save and signals it, which refreshes the
	// details view; an empty card signals null.
	m_memoryCardView->SetMemoryCard(m_currentMemoryCard);
}

// Scanning rebuilds the saves, so pointers to the old ones must be gone beforehand.
// SetMemoryCard(nullptr) returns after the render thread has dropped the card and the details view
// has been told that nothing is selected.
void CMcManagerWnd::Rescan()
{
	m_memoryCardView->SetMemoryCard(nullptr);
	m_currentMemoryCard->ScanSaves();
	m_memoryCardView->SetMemoryCard(m_currentMemoryCard);
}

void CMcManagerWnd::ImportSaves()
{
	COpenFileDialog dialog;
	// The filter is a list of name and pattern pairs separated by nulls. The literal's own
	// terminator adds the second null that ends the list.
	dialog.m_OFN.lpstrFilter = L"All supported types\0*.psu;*.xps\0"
	                           L"EMS Memory Adapter Save Dumps (*.psu)\0*.psu\0"
	                           L"X-Port Save Dumps(*.xps)\0*.xps\0"
	                           L"All files (*.*)\0*.*\0";
	// The manager is disabled while the chooser is up, and enabled again before the result is
	// looked at, so cancelling can't leave it disabled.
	Enable(false);
	int chosen = dialog.ShowOpenDialog(m_hWnd);
	Enable(true);
	if(chosen == 0)
	{
		return;
	}
	auto& interaction = CUserInteraction::GetInstance();
	FILE* file = Platform::OpenFile(std::filesystem::path(dialog.m_sFile), "rb");
	if(file == nullptr)
	{
		interaction.ShowMessageBox(m_hWnd, L"Couldn't open file for reading.", nullptr, MB_ICONERROR);
		return;
	}
	try
	{
		{
			// The inner scope ends the stream before the rescan and the message box. The importer
			// calls back into AskOverwrite while it runs, so the question appears in the middle of
			// the import.
			CStdStream stream(file);
			CSaveImporter::ImportSave(stream, m_currentMemoryCard->GetBasePath(),
			                          [this](const std::string& path) { return AskOverwrite(path); });
		}
		Rescan();
		interaction.ShowMessageBox(m_hWnd, L"Save imported successfully.", nullptr, MB_ICONINFORMATION);
	}
	catch(const std::exception& exception)
	{
		interaction.ShowMessageBox(m_hWnd, L"Couldn't import save(s):\r\n\r\n" + Widen(exception.what()), nullptr,
		                           MB_ICONERROR);
	}
}

// Only IDYES permits the overwrite; any other result of the message box answers no.
CSaveImporter::OVERWRITE_PROMPT_RETURN CMcManagerWnd::AskOverwrite(const std::string& path)
{
	std::wstring text = L"File '" + Utf8ToWide(path) + L"' already exists.\r\n\r\nOverwrite?";
	int answer = CUserInteraction::GetInstance().ShowMessageBox(m_hWnd, text, nullptr, MB_YESNO | MB_ICONQUESTION);
	return (answer == IDYES) ? CSaveImporter::OVERWRITE_YES : CSaveImporter::OVERWRITE_NO;
}

// Runs from the details view's signal. The path is copied out of the save at the start, because
// the save no longer exists once the card has been rescanned.
void CMcManagerWnd::DeleteSave(const CSave* save)
{
	auto& interaction = CUserInteraction::GetInstance();
	if(interaction.ShowMessageBox(m_hWnd, L"Are you sure you want to delete the currently selected entry?", nullptr,
	                              MB_YESNO | MB_ICONQUESTION) != IDYES)
	{
		return;
	}
	std::error_code error;
	// The shell's file operations expect full paths with backslashes, so a relative path such as
	// "./vfs/mc0/SAVE" is made absolute and its slashes are turned round.
	std::wstring path = std::filesystem::absolute(save->GetPath(), error).wstring();
	for(auto& character : path)
	{
		if(character == L'/')
		{
			character = L'\\';
		}
	}
	// The save is freed by the rescan: the view lets go of it first.
	m_memoryCardView->SetMemoryCard(nullptr);
	// The shell's own confirmation is turned off because the question has already been asked
	// above.
	interaction.ShellFileOperation(m_hWnd, FO_DELETE, path, std::wstring(), FOF_NOCONFIRMATION);
	// The rescan runs whatever the shell operation returned, so the list shows what is on disk
	// even after a failed or partial delete.
	Rescan();
}
