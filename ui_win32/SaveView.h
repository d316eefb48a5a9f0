#pragma once

#include <windows.h>
#include <boost/signals2/signal.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"

class CSave;

namespace Framework
{
	namespace Win32
	{
		class CButton;
		class CEdit;
	}
}

// The memory-card manager's details pane: the selected save's title, size,
// id and time, a preview of one of its icons, and its commands.
class CSaveView : public Framework::Win32::CWindow
{
public:
	// Which of a save's three icons is shown.
	enum ICONTYPE
	{
		ICON_NORMAL = 0,
		ICON_DELETING = 1,
		ICON_COPYING = 2,
	};

	class CIconViewWnd;

	// Control window to the callable its command runs.
	class CCommandSink
	{
	public:
		typedef std::function<long()> CallbackType;

		void RegisterCallback(HWND control, const CallbackType& callback);
		long OnCommand(HWND control);

	private:
		std::map<HWND, CallbackType> m_callbacks;
	};

	typedef boost::signals2::signal<void(const CSave*)> DeleteClickedSignalType;

	CSaveView(HWND parent, const RECT& rect);
	~CSaveView() override;

	// Null for none.
	void SetSave(const CSave* save);
	void SetIconType(ICONTYPE iconType);

	// "year-Mon-day hours:minutes:seconds", UTC.
	static std::wstring FormatTime(int64_t seconds);

	DeleteClickedSignalType OnDeleteClicked;

	// For the tests: the controls by role.
	enum CONTROL
	{
		CONTROL_NAME1,
		CONTROL_NAME2,
		CONTROL_SIZE,
		CONTROL_ID,
		CONTROL_LASTMODIFIED,
		CONTROL_OPENFOLDER,
		CONTROL_EXPORT,
		CONTROL_DELETE,
		CONTROL_NORMALICON,
		CONTROL_COPYINGICON,
		CONTROL_DELETINGICON,
		CONTROL_COUNT,
	};
	HWND GetControl(CONTROL control) const;
	CIconViewWnd* GetIconView() const;

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
	long OnSize(unsigned int type, unsigned int width, unsigned int height) override;

private:
	long OpenSaveFolder();
	long ExportSave();
	long DeleteSave();
	void RefreshLayout();

	CCommandSink m_commandSink;
	const CSave* m_save = nullptr;
	ICONTYPE m_iconType = ICON_NORMAL;
	HWND m_controls[CONTROL_COUNT] = {};
	CIconViewWnd* m_iconView = nullptr;
	Framework::LayoutObjectPtr m_layout;
};
