/*
 * Tests the window layer against real Win32 windows: how WndProc finds the object through a window
 * property, calls its handlers, and turns their results into answers or default processing. A
 * recording window notes which handlers ran and what went on to OnDefaultMessage, and the tests
 * compare those lists with the message sent. Further tests cover the small owning helpers, modal
 * dialogs and their disabled parent, MDI default processing and the back buffer of custom drawn
 * windows. Messages are mostly sent, which handles them at once; the modal tests post them, so
 * that DoModal finds them in its queue.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <optional>
#include <vector>
#include "framework/win32/AcceleratorTableGenerator.h"
#include "framework/win32/ClientDeviceContext.h"
#include "framework/win32/CustomDrawn.h"
#include "framework/win32/GdiObj.h"
#include "framework/win32/MDIChild.h"
#include "framework/win32/MDIFrame.h"
#include "framework/win32/ModalWindow.h"
#include "TestMdiFrame.h"
#include "TestWindow.h"

using namespace Framework::Win32;
using TestSupport::CTestWindow;

namespace
{
	// Every handler answers with handlerResult and notes that it ran; the
	// end of dispatch is noted too.
	class CRecordingWindow : public CWindow
	{
	public:
		// With link false the window is made past CWindow::Create, so it uses the same class and
		// WndProc but nothing ties it to this object.
		explicit CRecordingWindow(bool link = true)
		{
			const RECT rect = {0, 0, 200, 100};
			if(link)
			{
				Create(0, TestSupport::RegisterTestClass(), L"Hello", WS_OVERLAPPEDWINDOW, rect, nullptr);
			}
			else
			{
				m_hWnd = CreateWindowExW(0, TestSupport::RegisterTestClass(), L"Hello", WS_OVERLAPPEDWINDOW, 0, 0, 200,
				                         100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
			}
		}
		// Destroys the window while the overrides and the lists still exist, since the messages of
		// destruction can still reach them. The base destructor would leave the window open.
		~CRecordingWindow() override
		{
			Destroy();
		}
		using CWindow::SetNoDefaultProcessing;

		// What the handlers return through Note. Whether 0 or nonzero means "handled" depends on
		// the message; the table in the first test shows which.
		long handlerResult = 1;
		std::vector<UINT> handled;
		// Messages that reached OnDefaultMessage, whatever it then answered.
		std::vector<UINT> defaulted;
		// Arguments as the handlers got them.
		unsigned short commandId = 0;
		unsigned short commandCode = 0;
		short wheelDelta = 0;
		int x = 0;
		int y = 0;
		unsigned int width = 0;
		unsigned int height = 0;

	protected:
		long Note(UINT message)
		{
			handled.push_back(message);
			return handlerResult;
		}
		// Notes the message and still forwards it, so the answers stay those of the real default
		// processing.
		LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override
		{
			defaulted.push_back(message);
			return CWindow::OnDefaultMessage(message, wparam, lparam);
		}
		long OnCommand(unsigned short id, unsigned short code, HWND) override
		{
			commandId = id;
			commandCode = code;
			return Note(WM_COMMAND);
		}
		LRESULT OnNotify(WPARAM, NMHDR*) override
		{
			return Note(WM_NOTIFY);
		}
		long OnSize(unsigned int, unsigned int w, unsigned int h) override
		{
			width = w;
			height = h;
			return Note(WM_SIZE);
		}
		long OnLeftButtonDown(int px, int py) override
		{
			x = px;
			y = py;
			return Note(WM_LBUTTONDOWN);
		}
		long OnMouseWheel(short delta) override
		{
			wheelDelta = delta;
			return Note(WM_MOUSEWHEEL);
		}
		LRESULT OnCtlColorStatic(HDC, HWND) override
		{
			return Note(WM_CTLCOLORSTATIC);
		}
		long OnDrawItem(unsigned int, LPDRAWITEMSTRUCT) override
		{
			return Note(WM_DRAWITEM);
		}
		long OnCopy() override
		{
			return Note(WM_COPY);
		}
		long OnEraseBkgnd() override
		{
			return Note(WM_ERASEBKGND);
		}
		long OnTimer() override
		{
			return Note(WM_TIMER);
		}
		long OnSetFocus() override
		{
			return Note(WM_SETFOCUS);
		}
	};

	bool Contains(const std::vector<UINT>& messages, UINT message)
	{
		for(UINT m : messages)
		{
			if(m == message)
			{
				return true;
			}
		}
		return false;
	}

	// One row of the dispatch table: a message, what its handler returns, and what the sender must
	// see.
	struct DISPATCHCASE
	{
		const char* name;
		UINT message;
		long handlerResult;
		// Unset when the answer is whatever the default procedure gives.
		std::optional<LRESULT> expected;
		// Tells whether OnDefaultMessage was called, which is separate from the answer: "static
		// colour default" gets a brush without going through it.
		bool reachesDefault;
	};
}

TEST(WindowTest, HandlerResultsFollowTheReturnRules)
{
	// For size and command 0 means handled and 1 goes on to the default, while for erase and draw
	// item it is the other way round. Timer and copy answer 0 and 1 whatever the handler says,
	// notify passes its result through, and a handled draw item turns 7 into 1. Set focus goes on
	// to the default even when the handler returns 0.
	const DISPATCHCASE cases[] = {
	    {"size handled", WM_SIZE, 0, 0, false},
	    {"size passed on", WM_SIZE, 1, std::nullopt, true},
	    {"command handled", WM_COMMAND, 0, 0, false},
	    {"command passed on", WM_COMMAND, 1, std::nullopt, true},
	    {"timer passed on", WM_TIMER, 1, 0, false},
	    {"timer handled", WM_TIMER, 0, 0, false},
	    {"copy handled", WM_COPY, 0, 1, false},
	    {"copy passed on", WM_COPY, 5, 1, false},
	    {"notify", WM_NOTIFY, 42, 42, false},
	    {"notify zero", WM_NOTIFY, 0, 0, false},
	    {"static colour", WM_CTLCOLORSTATIC, 0x1234, 0x1234, false},
	    {"static colour default", WM_CTLCOLORSTATIC, 0, std::nullopt, false},
	    {"erase handled", WM_ERASEBKGND, 7, 7, false},
	    {"erase passed on", WM_ERASEBKGND, 0, std::nullopt, true},
	    {"draw item handled", WM_DRAWITEM, 7, 1, false},
	    {"draw item passed on", WM_DRAWITEM, 0, std::nullopt, true},
	    {"set focus result ignored", WM_SETFOCUS, 0, std::nullopt, true},
	    {"no handler", WM_USER + 7, 0, 0, true},
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A new window for each row, so that no record or state leaks from one case into the next.
		CRecordingWindow window;
		window.handlerResult = c.handlerResult;
		// The default processing of an erase paints into the DC it is given, so that row needs a
		// real one.
		HDC dc = GetDC(window);
		NMHDR header = {window.m_hWnd, 0, 0};
		DRAWITEMSTRUCT drawItem = {};
		WPARAM wparam = 0;
		LPARAM lparam = 0;
		// These messages carry a pointer or a DC that the handlers' callers or the default
		// procedure may use; zero is enough for the others.
		switch(c.message)
		{
		case WM_NOTIFY:
			lparam = reinterpret_cast<LPARAM>(&header);
			break;
		case WM_DRAWITEM:
			lparam = reinterpret_cast<LPARAM>(&drawItem);
			break;
		case WM_CTLCOLORSTATIC:
		case WM_ERASEBKGND:
			wparam = reinterpret_cast<WPARAM>(dc);
			break;
		}
		// Drops what was recorded before the send, so the last check is about this message.
		window.defaulted.clear();
		const LRESULT result = SendMessageW(window, c.message, wparam, lparam);
		ReleaseDC(window, dc);
		// WM_USER + 7 has no handler, so there is nothing to find in the handled list.
		if(c.message < WM_USER)
		{
			EXPECT_TRUE(Contains(window.handled, c.message));
		}
		if(c.expected)
		{
			EXPECT_EQ(result, *c.expected);
		}
		if(c.message == WM_CTLCOLORSTATIC && !c.expected)
		{
			// The default procedure's brush.
			EXPECT_NE(result, 0);
		}
		EXPECT_EQ(Contains(window.defaulted, c.message), c.reachesDefault);
	}
}

TEST(WindowTest, NoDefaultProcessingAnswersOneInsteadOfTheDefaultProcedure)
{
	CRecordingWindow window;
	// The length of "Hello", as the default procedure gives it.
	EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 5);
	window.SetNoDefaultProcessing(true);
	EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 1);
	wchar_t text[16] = L"untouched";
	// The 1 is a fixed answer and not a character count: the buffer stays untouched.
	EXPECT_EQ(SendMessageW(window, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text)), 1);
	EXPECT_STREQ(text, L"untouched");
	// OnDefaultMessage is still called with the switch on, so an override there keeps seeing the
	// messages.
	EXPECT_TRUE(Contains(window.defaulted, WM_GETTEXT));
}

TEST(WindowTest, WindowWithoutThePropertyGetsTheDefaultProcedure)
{
	CRecordingWindow unlinked(false);
	ASSERT_NE(unlinked.m_hWnd, nullptr);
	EXPECT_EQ(CWindow::GetClassPtr(unlinked), nullptr);
	// WM_SIZE with result 0 would count as handled if the object were reached; the empty lists
	// below show that it is not.
	unlinked.handlerResult = 0;
	SendMessageW(unlinked, WM_SIZE, 0, MAKELPARAM(10, 10));
	EXPECT_EQ(SendMessageW(unlinked, WM_GETTEXTLENGTH, 0, 0), 5);
	EXPECT_TRUE(unlinked.handled.empty());
	EXPECT_TRUE(unlinked.defaulted.empty());

	// The messages of creation come before the property is set.
	CRecordingWindow linked;
	EXPECT_EQ(CWindow::GetClassPtr(linked), static_cast<CWindow*>(&linked));
	// Creation sends these two before Create can link the object, so handlers cannot rely on
	// getting them.
	EXPECT_FALSE(Contains(linked.defaulted, WM_NCCREATE));
	EXPECT_FALSE(Contains(linked.defaulted, WM_CREATE));
}

TEST(WindowTest, WindowOutlivingItsObjectFallsBackToTheDefaultProcedure)
{
	// The base destructor leaves the window alone.
	struct CPlainWindow : CWindow
	{
		CPlainWindow()
		{
			Create(0, TestSupport::RegisterTestClass(), L"Hello", WS_OVERLAPPEDWINDOW, CRect(0, 0, 200, 100), nullptr);
		}
	};
	// On the heap, so that the object can be deleted while its window lives on.
	auto object = new CPlainWindow;
	HWND window = object->m_hWnd;
	delete object;
	ASSERT_TRUE(IsWindow(window));
	// The property must go with the object; otherwise the next message would be dispatched through
	// a dangling pointer.
	EXPECT_EQ(GetPropW(window, L"CWindow::this"), nullptr);
	EXPECT_EQ(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 5);
	// No object is left to do this, so the test has to clean up the window itself.
	DestroyWindow(window);
}

TEST(WindowTest, DestroyingTheWindowForgetsItsHandle)
{
	CRecordingWindow window;
	HWND handle = window.m_hWnd;
	// Called directly and not through the object, so the handle has to be cleared in response to
	// the messages of destruction. Windows may reuse a handle value, so a stale one could come to
	// mean another window.
	DestroyWindow(handle);
	EXPECT_EQ(window.m_hWnd, nullptr);
	EXPECT_FALSE(window.IsWindow());
}

TEST(WindowTest, HandlersGetDecodedArguments)
{
	CRecordingWindow window;
	window.handlerResult = 0;
	// An accelerator's command carries 1 in the high word.
	SendMessageW(window, WM_COMMAND, MAKEWPARAM(40001, 1), 0);
	// Ids above 32767 need the unsigned type; as a signed short 40001 would be -25535.
	EXPECT_EQ(window.commandId, 40001);
	EXPECT_EQ(window.commandCode, 1);
	// The delta sits in the high word as 65416 and must be read as signed to give -120 again.
	SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
	EXPECT_EQ(window.wheelDelta, -120);
	SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
	EXPECT_EQ(window.wheelDelta, 240);
	SendMessageW(window, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(-5), 7));
	// Client coordinates are signed too, for instance while the mouse is captured; a plain LOWORD
	// would give 65531.
	EXPECT_EQ(window.x, -5);
	EXPECT_EQ(window.y, 7);
	SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
	EXPECT_EQ(window.width, 640u);
	EXPECT_EQ(window.height, 480u);
}

TEST(WindowTest, FillWindowClassGivesTheCommonClass)
{
	WNDCLASSEXW windowClass;
	CWindow::FillWindowClass(windowClass, L"SomeClass");
	// Twelve members of four bytes, which holds for a 32-bit build; with 64-bit pointers the
	// structure takes 80 bytes.
	EXPECT_EQ(windowClass.cbSize, 48u);
	EXPECT_EQ(windowClass.lpfnWndProc, &CWindow::WndProc);
	EXPECT_EQ(windowClass.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));
	EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
	EXPECT_EQ(windowClass.hInstance, GetModuleHandleW(nullptr));
	EXPECT_STREQ(windowClass.lpszClassName, L"SomeClass");
	// The argument is evaluated first and registers the class, so the check does not depend on
	// other tests having run.
	EXPECT_TRUE(CWindow::DoesWindowClassExist(TestSupport::RegisterTestClass()));
	EXPECT_FALSE(CWindow::DoesWindowClassExist(L"NoSuchClassAnywhere"));
}

TEST(WindowTest, CenterPlacesOverTheParentClientAreaOrTheScreen)
{
	CTestWindow parent(400, 300);
	SetWindowPos(parent, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
	CRecordingWindow popup;
	// Fixes the outer size at 200 x 100, which the expected positions below are computed from.
	SetWindowPos(popup, nullptr, 0, 0, 200, 100, SWP_NOZORDER);

	POINT origin = {0, 0};
	// Centering goes by the client area, so its corner is needed in screen coordinates; the
	// window's own corner would be off by the border and caption.
	ClientToScreen(parent, &origin);
	popup.Center(parent);
	RECT rect;
	GetWindowRect(popup, &rect);
	// Both offsets come to 100: (400 - 200) / 2 across and (300 - 100) / 2 down.
	EXPECT_EQ(rect.left, origin.x + (400 - 200) / 2);
	EXPECT_EQ(rect.top, origin.y + (300 - 100) / 2);
	EXPECT_EQ(rect.right - rect.left, 200);
	EXPECT_EQ(rect.bottom - rect.top, 100);

	// Without a parent the popup is centered on the primary screen.
	popup.Center(nullptr);
	GetWindowRect(popup, &rect);
	EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
	EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
}

TEST(WindowTest, HelpersOwnWhatTheyHold)
{
	CAcceleratorTableGenerator generator;
	generator.Insert(1, VK_RETURN, FVIRTKEY);
	generator.Insert(57345, 'C', FVIRTKEY | FCONTROL);
	HACCEL table = generator.Create();
	ASSERT_NE(table, nullptr);
	ACCEL entries[4] = {};
	// There is room for four entries, so a count of 2 shows that nothing extra was put into the
	// table.
	ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 2);
	EXPECT_EQ(entries[0].cmd, 1);
	EXPECT_EQ(entries[0].key, VK_RETURN);
	EXPECT_EQ(entries[1].cmd, 57345);
	EXPECT_EQ(entries[1].key, 'C');
	EXPECT_EQ(entries[1].fVirt & (FVIRTKEY | FCONTROL), FVIRTKEY | FCONTROL);
	// Create hands the table over to the caller, who has to free it.
	DestroyAcceleratorTable(table);

	HFONT font = CreateFontW(-11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma");
	{
		CGdiObj<HFONT> owner(font);
		EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
	}
	// GetObjectType gives 0 for a handle that is no longer valid: the owner deleted the font at
	// the end of its scope.
	EXPECT_EQ(GetObjectType(font), 0u);

	CTestWindow window;
	{
		CClientDeviceContext dc(window);
		EXPECT_EQ(WindowFromDC(dc), window.m_hWnd);
	}

	CRect rect(10, 20, 110, 70);
	EXPECT_EQ(rect.Width(), 100);
	EXPECT_EQ(rect.Height(), 50);
	// A CRect can be used where Win32 wants a RECT, with the same right and bottom edges.
	const RECT& raw = rect;
	EXPECT_EQ(raw.left, 10);
	EXPECT_EQ(raw.bottom, 70);
}

namespace
{
	class CTestModal : public CModalWindow
	{
	public:
		explicit CTestModal(HWND parent)
		    : CModalWindow(parent)
		{
			Create(0, TestSupport::RegisterTestClass(), L"Modal", WS_POPUPWINDOW | WS_CAPTION, CRect(0, 0, 200, 100),
			       parent);
		}
		// Counts calls of Close, to tell the Escape route from the others.
		int closes = 0;

	protected:
		void Close() override
		{
			closes++;
			CModalWindow::Close();
		}
	};
}

TEST(ModalWindowTest, EscapeClosesAndReenablesTheParent)
{
	CTestWindow parent;
	CTestModal modal(parent);
	// The parent is already disabled once the dialog is constructed, before DoModal runs.
	EXPECT_FALSE(IsWindowEnabled(parent));
	// Waits in the queue until DoModal picks it up. Without it the loop would have nothing to end
	// it and the test would hang.
	PostMessageW(modal, WM_KEYDOWN, VK_ESCAPE, 0);
	modal.DoModal();
	EXPECT_EQ(modal.closes, 1);
	EXPECT_FALSE(modal.IsWindow());
	EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST(ModalWindowTest, CloseBoxReenablesTheParent)
{
	CTestWindow parent;
	CTestModal modal(parent);
	PostMessageW(modal, WM_SYSCOMMAND, SC_CLOSE, 0);
	modal.DoModal();
	// The close box goes through the default processing of SC_CLOSE and destroys the window
	// without calling Close, so code that must run on both routes does not belong there.
	EXPECT_EQ(modal.closes, 0);
	EXPECT_FALSE(modal.IsWindow());
	EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST(ModalWindowTest, ParentIsNeverLeftDisabled)
{
	CTestWindow parent;
	{
		CTestModal modal(parent);
		// Destroyed behind the dialog's back.
		DestroyWindow(modal);
		// Losing the window does not enable the parent by itself here; the dialog's destructor
		// does, as the check after the scope shows.
		EXPECT_FALSE(IsWindowEnabled(parent));
	}
	EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST(ModalWindowTest, QuitRequestEndsTheLoopAndIsKept)
{
	CTestWindow parent;
	CTestModal modal(parent);
	// Sets the thread's quit request before the loop starts, with 3 as the exit code to look for
	// afterwards.
	PostQuitMessage(3);
	modal.DoModal();
	EXPECT_FALSE(modal.IsWindow());
	EXPECT_TRUE(IsWindowEnabled(parent));
	MSG message;
	// DoModal has to put the quit request back for the outer message loop. Removing it here also
	// keeps it from ending the loops of later tests.
	ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
	EXPECT_EQ(message.wParam, 3u);
}

namespace
{
	class CTestChild : public CMDIChild
	{
	public:
		explicit CTestChild(HWND client)
		{
			Create(WS_EX_MDICHILD, TestSupport::RegisterTestClass(), L"Child",
			       WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, CRect(0, 0, 150, 100), client);
		}
	};
}

TEST(MDIWindowTest, FrameAndChildrenGetTheMdiDefaultProcessing)
{
	TestSupport::CTestMdiFrame frame(500, 400);
	CMDIClient* client = frame.GetClient();
	ASSERT_NE(client, nullptr);
	wchar_t className[32] = {};
	GetClassNameW(*client, className, 32);
	EXPECT_EQ(_wcsicmp(className, L"MDICLIENT"), 0);
	EXPECT_EQ(GetDlgCtrlID(*client), 0xCAC);
	// A window counts as visible only if its parents are too, so the client is required to be
	// visible just when the frame is.
	EXPECT_TRUE(IsWindowVisible(*client) || !IsWindowVisible(frame));
	RECT clientWindow = client->GetWindowRect();
	// The client starts at 600 x 600 whatever the size of the frame, here 500 x 400, until the
	// frame is first resized.
	EXPECT_EQ(clientWindow.right - clientWindow.left, 600);
	EXPECT_EQ(clientWindow.bottom - clientWindow.top, 600);

	// DefFrameProc fits the client to the frame.
	SetWindowPos(frame, nullptr, 0, 0, 450, 350, SWP_NOMOVE | SWP_NOZORDER);
	const CRect frameClient = frame.GetClientRect();
	ASSERT_GT(frameClient.Width(), 0);
	clientWindow = client->GetWindowRect();
	EXPECT_EQ(clientWindow.right - clientWindow.left, frameClient.Width());
	EXPECT_EQ(clientWindow.bottom - clientWindow.top, frameClient.Height());

	// DefMDIChildProc makes the child the client's active one.
	CTestChild first(*client);
	CTestChild second(*client);
	// Makes the first child active to begin with, so that the switch to the second one below is a
	// real change.
	SendMessageW(*client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first.m_hWnd), 0);
	ASSERT_EQ(reinterpret_cast<HWND>(SendMessageW(*client, WM_MDIGETACTIVE, 0, 0)), first.m_hWnd);
	// Plain DefWindowProc would not tell the client about this; the active child changes because
	// the message gets to DefMDIChildProc.
	SendMessageW(second, WM_CHILDACTIVATE, 0, 0);
	EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(*client, WM_MDIGETACTIVE, 0, 0)), second.m_hWnd);
}

namespace
{
	class CTestDrawn : public CCustomDrawn
	{
	public:
		CTestDrawn()
		{
			Create(0, TestSupport::RegisterTestClass(), L"Drawn", WS_OVERLAPPEDWINDOW,
			       TestSupport::WindowRectForClient(0, 0, 300, 200, WS_OVERLAPPEDWINDOW), nullptr);
		}
		~CTestDrawn() override
		{
			Destroy();
		}
		// One entry for each Paint call: the size of the bitmap that was drawn into.
		std::vector<SIZE> bufferSizes;

	protected:
		void Paint(HDC dc) override
		{
			BITMAP bitmap = {};
			// The bitmap selected into the DC is the back buffer, so its dimensions show how large
			// the buffer was made.
			GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof(bitmap), &bitmap);
			bufferSizes.push_back({bitmap.bmWidth, bitmap.bmHeight});
		}
	};
}

TEST(CustomDrawnTest, BackBufferFollowsTheClientSize)
{
	CTestDrawn window;
	window.Show(SW_SHOW);
	// Sends the pending WM_PAINT at once, without a message loop.
	UpdateWindow(window);
	ASSERT_FALSE(window.bufferSizes.empty());
	EXPECT_EQ(window.bufferSizes.back().cx, 300);
	EXPECT_EQ(window.bufferSizes.back().cy, 200);
	// The background is never erased: the buffer covers it all.
	EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);

	// One smaller and one larger than the first 300 x 200, so the buffer has to follow in both
	// directions.
	const SIZE sizes[] = {{120, 80}, {450, 330}};
	for(const auto& size : sizes)
	{
		// SetWindowPos takes the outer size, so the wanted client size is converted first.
		const RECT rect = TestSupport::WindowRectForClient(0, 0, size.cx, size.cy, WS_OVERLAPPEDWINDOW);
		window.bufferSizes.clear();
		SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
		// No messages are pumped and UpdateWindow is not called, so the repaint has to happen
		// inside SetWindowPos.
		ASSERT_FALSE(window.bufferSizes.empty()) << size.cx;
		EXPECT_EQ(window.bufferSizes.back().cx, size.cx);
		EXPECT_EQ(window.bufferSizes.back().cy, size.cy);
	}
}
