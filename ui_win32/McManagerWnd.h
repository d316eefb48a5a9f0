#pragma once

#include <windows.h>
#include <boost/signals2/connection.hpp>
#include <memory>
#include <string>
#include "framework/LayoutObject.h"
#include "framework/win32/ModalWindow.h"
#include "ui_win32/saves/SaveImporter.h"

namespace Framework
{
	class CConfig;
	namespace Win32
	{
		class CButton;
		class CComboBox;
	}
}

class CMemoryCard;
class CMemoryCardView;
class CSave;
class CSaveView;

// The memory-card manager: the two card folders' saves, their details and
// icons, import of .psu and .xps dumps, export and delete. Run with DoModal
// while the machine is paused.
class CMcManagerWnd : public Framework::Win32::CModalWindow
{
public:
	// The card folders are the store's "ps2.mc0.directory" and
	// "ps2.mc1.directory".
	CMcManagerWnd(HWND parent, Framework::CConfig& config);
	~CMcManagerWnd() override;

	// For the tests.
	HWND GetCardList() const;
	HWND GetImportButton() const;
	HWND GetCloseButton() const;
	CMemoryCardView* GetMemoryCardView() const;
	CSaveView* GetSaveView() const;
	const CMemoryCard* GetCurrentMemoryCard() const;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;

private:
	void SelectMemoryCard();
	void ImportSaves();
	void DeleteSave(const CSave* save);
	void Rescan();
	void RefreshLayout();
	CSaveImporter::OVERWRITE_PROMPT_RETURN AskOverwrite(const std::string& path);

	std::unique_ptr<CMemoryCard> m_memoryCards[2];
	CMemoryCard* m_currentMemoryCard = nullptr;

	Framework::Win32::CComboBox* m_cardList = nullptr;
	Framework::Win32::CButton* m_importButton = nullptr;
	Framework::Win32::CButton* m_closeButton = nullptr;
	CMemoryCardView* m_memoryCardView = nullptr;
	CSaveView* m_saveView = nullptr;
	Framework::LayoutObjectPtr m_layout;
	boost::signals2::scoped_connection m_deleteConnection;
	boost::signals2::scoped_connection m_selectionConnection;
};
