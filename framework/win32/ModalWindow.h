#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A window that keeps its parent disabled while it runs its own message
		// loop. Built by a derived class, run with DoModal, deleted by the
		// caller afterwards.
		class CModalWindow : public virtual CWindow
		{
		public:
			explicit CModalWindow(HWND parent);
			// Re-enables the parent if the window went away some other way
			// than Close or the close box (a failed creation, the end of the
			// program), so the parent is never left disabled.
			~CModalWindow() override;

			void DoModal();

		protected:
			virtual void Close();
			void EnableParent();

			long OnSysCommand(unsigned int command, LPARAM lparam) override;

		private:
			HWND m_disabledParent = nullptr;
			bool m_parentEnabled = false;
		};
	}
}
