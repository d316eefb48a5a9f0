#pragma once

#include <windows.h>
#include <commctrl.h>
#include <map>
#include <string>
#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A tool bar of image buttons with tooltips served from a table.
		class CToolBar : public CWindow
		{
		public:
			explicit CToolBar(HWND parent);

			void AddImageButton(int imageIndex, int commandId);
			void SetToolTipText(unsigned int commandId, const std::wstring& text);
			// For the owner's OnNotify: answers the tooltip's text requests for
			// commands with a stored text; everything else is left alone.
			void ProcessNotify(NMHDR* header);

		private:
			std::map<unsigned int, std::wstring> m_toolTips;
		};
	}
}
