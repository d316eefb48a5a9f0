#pragma once

#include <windows.h>
#include <string>
#include "framework/win32/Rect.h"

namespace Framework
{
	namespace Win32
	{
		// One Win32 window and the virtual handlers its messages turn into. A
		// handler returns 0 for "handled, the answer is 0" and nonzero to let
		// default processing run.
		class CWindow
		{
		public:
			CWindow();
			// Leaves the window alone, but unlinks it from this object so that
			// a window that outlives its object falls back to the default
			// procedure.
			virtual ~CWindow();

			CWindow(const CWindow&) = delete;
			CWindow& operator=(const CWindow&) = delete;

			static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
			static void FillWindowClass(WNDCLASSEXW& windowClass, const wchar_t* className);
			static bool DoesWindowClassExist(const wchar_t* className);
			// The object linked to a window through "CWindow::this", or null.
			static CWindow* GetClassPtr(HWND window);

			// Centres the window over the parent's client area, or over the
			// screen when the parent is null; size and Z order are kept.
			void Center(HWND parent = nullptr);

			void Create(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
			            HWND parent, HMENU menu = nullptr, void* parameter = nullptr);
			void SetClassPtr();
			void Destroy();
			void Show(int command);
			void Enable(bool enabled);
			bool IsWindow() const;
			void SetText(const wchar_t* text);
			std::wstring GetText() const;
			CRect GetClientRect() const;
			CRect GetWindowRect() const;
			void SetFocus();
			HWND GetParent() const;

			operator HWND() const;

			HWND m_hWnd = nullptr;

		protected:
			void SetNoDefaultProcessing(bool noDefault);

			virtual long OnCommand(unsigned short id, unsigned short notifyCode, HWND control);
			virtual long OnSysCommand(unsigned int command, LPARAM lparam);
			virtual LRESULT OnNotify(WPARAM wparam, NMHDR* header);
			virtual LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam);
			virtual long OnSize(unsigned int type, unsigned int width, unsigned int height);
			virtual long OnLeftButtonUp(int x, int y);
			virtual long OnLeftButtonDown(int x, int y);
			virtual long OnLeftButtonDblClk(int x, int y);
			virtual long OnRightButtonUp(int x, int y);
			virtual long OnMouseMove(WPARAM keys, int x, int y);
			// Signed: negative deltas scroll the other way.
			virtual long OnMouseWheel(short delta);
			virtual long OnVScroll(unsigned int code, unsigned int position);
			virtual long OnHScroll(unsigned int code, unsigned int position);
			virtual long OnSysKeyDown(unsigned int key);
			virtual long OnKeyDown(WPARAM key);
			virtual long OnKeyUp(WPARAM key);
			virtual long OnDestroy();
			virtual LRESULT OnCtlColorStatic(HDC deviceContext, HWND control);
			virtual long OnActivate(unsigned int state, bool minimised, HWND other);
			virtual long OnActivateApp(bool active, unsigned long threadId);
			virtual long OnSetCursor(HWND window, unsigned int hitTest, unsigned int mouseMessage);
			virtual long OnDrawItem(unsigned int id, LPDRAWITEMSTRUCT item);
			virtual long OnCopy();
			virtual long OnPaint();
			virtual long OnMouseLeave();
			virtual long OnEraseBkgnd();
			virtual long OnTimer();
			virtual long OnSetFocus();
			virtual long OnKillFocus();

		private:
			LRESULT Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
			LRESULT DefaultProcessing(UINT message, WPARAM wparam, LPARAM lparam);

			bool m_noDefault = false;
		};
	}
}
