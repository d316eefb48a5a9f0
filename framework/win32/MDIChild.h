#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A document window inside an MDI client. Derived windows create it
		// with WS_EX_MDICHILD and the client as parent.
		class CMDIChild : public CWindow
		{
		protected:
			LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
		};
	}
}
