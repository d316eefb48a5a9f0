#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <functional>
#include "framework/LayoutObject.h"
#include "framework/win32/Button.h"
#include "framework/win32/ListView.h"
#include "framework/win32/MDIChild.h"
#include "mips/MIPSModule.h"

class CELF;
class CMIPSCpu;

// "Functions": the function names of the current view's CPU context, grouped
// by IOP module when the view has modules, with commands that create,
// rename, delete and import (from the executable's symbols) names.
class CFunctionsView : public Framework::Win32::CMDIChild
{
public:
	typedef std::function<MipsModuleList()> ModuleListProvider;

	explicit CFunctionsView(HWND parent);
	~CFunctionsView() override;

	// The context whose function tags are listed (null: none) and where its
	// modules come from (empty: no groups). Refreshes.
	void SetContext(CMIPSCpu* context, const ModuleListProvider& moduleListProvider);
	void Refresh();

	// The executable whose symbols "Load ELF symbols" reads; null clears it.
	// Only the pointer is kept: the owner keeps the ELF alive while it is set.
	// Enables the button when there is one, disables it otherwise.
	void SetELF(const CELF* elf);
	const CELF* GetELF() const;
	// The debugger also switches the button itself when an executable comes
	// or goes.
	Framework::Win32::CButton& GetLoadElfSymbolsButton();
	void EnableLoadElfSymbols(bool enabled);

	Framework::Win32::CListView& GetList();
	Framework::Win32::CButton& GetNewButton();
	Framework::Win32::CButton& GetRenameButton();
	Framework::Win32::CButton& GetDeleteButton();

	// The commands behind the four buttons; each does nothing without a
	// context.
	void NewFunction();
	void RenameFunction();
	void DeleteFunction();
	void LoadElfSymbols();

	// The address of a double-clicked row.
	boost::signals2::signal<void(uint32_t)> OnFunctionDblClick;
	// Names were created, renamed, deleted or imported here.
	boost::signals2::signal<void()> OnFunctionsStateChange;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	LRESULT OnNotify(WPARAM wparam, NMHDR* header) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
	long OnSysCommand(unsigned int command, LPARAM lparam) override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	// Private message: a tag-list change seen on another thread.
	enum : UINT
	{
		WM_REFRESH_FUNCTIONS = WM_APP + 0x106,
	};

	void InitializeModuleGroups();
	uint32_t GetFunctionGroupId(uint32_t address) const;
	void OnTagListChange();
	void RefreshLayout();
	// The address on the selected row, or false when none is selected.
	bool GetSelectedAddress(uint32_t& address) const;

	Framework::Win32::CListView* m_list = nullptr;
	Framework::Win32::CButton* m_newButton = nullptr;
	Framework::Win32::CButton* m_renameButton = nullptr;
	Framework::Win32::CButton* m_deleteButton = nullptr;
	Framework::Win32::CButton* m_loadElfSymbolsButton = nullptr;
	Framework::LayoutObjectPtr m_layout;

	CMIPSCpu* m_context = nullptr;
	const CELF* m_elf = nullptr;
	ModuleListProvider m_moduleListProvider;
	MipsModuleList m_modules;
	boost::signals2::scoped_connection m_tagListConnection;
};
