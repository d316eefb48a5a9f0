#pragma once

#include <windows.h>
#include <functional>
#include <string>
#include "framework/win32/Window.h"

namespace TestSupport
{
	inline const wchar_t* RegisterTestClass()
	{
		const wchar_t* name = L"TarvexTestWindow";
		if(!Framework::Win32::CWindow::DoesWindowClassExist(name))
		{
			WNDCLASSEXW windowClass;
			Framework::Win32::CWindow::FillWindowClass(windowClass, name);
			RegisterClassExW(&windowClass);
		}
		return name;
	}

	// A window rectangle whose client area has the given size.
	inline RECT WindowRectForClient(int x, int y, int width, int height, DWORD style, DWORD exStyle = 0)
	{
		RECT rect = {x, y, x + width, y + height};
		AdjustWindowRectEx(&rect, style, FALSE, exStyle);
		OffsetRect(&rect, x - rect.left, y - rect.top);
		return rect;
	}

	// A plain top-level window of the test class, linked to its object.
	class CTestWindow : public virtual Framework::Win32::CWindow
	{
	public:
		CTestWindow(int clientWidth = 400, int clientHeight = 300, DWORD style = WS_OVERLAPPEDWINDOW)
		{
			Create(0, RegisterTestClass(), L"Hello", style,
			       WindowRectForClient(20, 20, clientWidth, clientHeight, style), nullptr);
		}
		~CTestWindow() override
		{
			Destroy();
		}
	};

	// Handles what is waiting in this thread's queue.
	inline void PumpMessages()
	{
		MSG message;
		while(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		{
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
	}

	struct WINDOWSEARCH
	{
		const wchar_t* className;
		HWND found;
	};

	inline BOOL CALLBACK MatchThreadWindow(HWND window, LPARAM parameter)
	{
		auto search = reinterpret_cast<WINDOWSEARCH*>(parameter);
		wchar_t name[64] = {};
		GetClassNameW(window, name, 64);
		if(_wcsicmp(name, search->className) == 0 && IsWindowVisible(window))
		{
			search->found = window;
			return FALSE;
		}
		return TRUE;
	}

	// This thread's first visible top-level window of a class, or null.
	inline HWND FindThreadWindow(const wchar_t* className)
	{
		WINDOWSEARCH search = {className, nullptr};
		EnumThreadWindows(GetCurrentThreadId(), &MatchThreadWindow, reinterpret_cast<LPARAM>(&search));
		return search.found;
	}

	// Plays the user while a modal loop of this thread runs: once a window of
	// the class shows up, the action gets it; it returns true when done, false
	// to be called again on the next tick.
	class CUserActor
	{
	public:
		CUserActor(const wchar_t* className, std::function<bool(HWND)> action)
		    : m_className(className)
		    , m_action(std::move(action))
		{
			Current() = this;
			m_timer = SetTimer(nullptr, 0, 10, &CUserActor::Tick);
		}
		~CUserActor()
		{
			Stop();
			Current() = nullptr;
		}
		bool IsDone() const
		{
			return m_timer == 0;
		}

	private:
		static CUserActor*& Current()
		{
			static CUserActor* current = nullptr;
			return current;
		}
		static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
		{
			CUserActor* actor = Current();
			if(!actor || actor->m_busy || actor->IsDone())
			{
				return;
			}
			HWND window = FindThreadWindow(actor->m_className.c_str());
			if(!window)
			{
				return;
			}
			actor->m_busy = true;
			const bool done = actor->m_action(window);
			actor->m_busy = false;
			if(done)
			{
				actor->Stop();
			}
		}
		void Stop()
		{
			if(m_timer)
			{
				KillTimer(nullptr, m_timer);
				m_timer = 0;
			}
		}

		std::wstring m_className;
		std::function<bool(HWND)> m_action;
		UINT_PTR m_timer = 0;
		bool m_busy = false;
	};
}
