#pragma once

#include <windows.h>
#include "framework/win32/MDIFrame.h"
#include "tests/framework/win32/TestWindow.h"

namespace TestSupport
{
	// A top-level MDI frame of the test class with its client, for the
	// document windows under test.
	class CTestMdiFrame : public Framework::Win32::CMDIFrame
	{
	public:
		explicit CTestMdiFrame(int width = 900, int height = 700, DWORD extraStyle = 0)
		{
			Create(0, RegisterTestClass(), L"Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | extraStyle,
			       Framework::Win32::CRect(0, 0, width, height), nullptr);
			CreateClient();
		}
		~CTestMdiFrame() override
		{
			Destroy();
		}
	};
}
