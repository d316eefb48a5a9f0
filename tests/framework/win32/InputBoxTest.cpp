/*
 * Runs the modal input box against a simulated user and checks the returned text, the look of the
 * prompt and the state of the windows around it. GetValue blocks until the prompt closes, so a
 * CUserActor is created first; its callback inspects the box, enters text and presses a key or
 * button. What it saw is kept in local variables and checked after GetValue returns, with null
 * standing for a cancelled prompt. One test uses a scripted user instead, which answers without
 * showing a window.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "framework/win32/InputBox.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "TestWindow.h"

using namespace Framework::Win32;
using TestSupport::CTestWindow;
using TestSupport::CUserActor;

namespace
{
	// Finds the first direct child of the class; a null text matches any caption. With a null
	// parent it searches the top-level windows, which is how a test checks that the prompt is
	// gone.
	HWND FindChild(HWND parent, const wchar_t* className, const wchar_t* text = nullptr)
	{
		return FindWindowExW(parent, nullptr, className, text);
	}

	// What the user saw when the prompt came up.
	struct SEEN
	{
		std::wstring title;
		std::wstring text;
		// The starting values here are the opposite of what the Enter test expects, so a callback
		// that never ran can't pass for a correct prompt.
		DWORD selectionStart = 1;
		DWORD selectionEnd = 0;
		bool parentEnabled = true;
		bool editFocused = false;
		RECT client = {};
		RECT ok = {};
		RECT cancel = {};
	};

	// Gives the child's place in the parent's client coordinates. The rectangle is mapped as two
	// points, its top-left and bottom-right corners, hence the count of 2.
	RECT ChildRect(HWND parent, HWND child)
	{
		RECT rect = {};
		GetWindowRect(child, &rect);
		MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
		return rect;
	}

	// Looks at the prompt, types the text (unless null), then presses the key.
	CUserActor* Answer(SEEN& seen, HWND parent, const wchar_t* typed, WPARAM key)
	{
		// The caller owns the actor. The callback keeps a reference to seen and the bare typed
		// pointer, so both must outlive the prompt; the tests declare them before the actor.
		return new CUserActor(L"CInputBox",
		                      [&seen, parent, typed, key](HWND box)
		                      {
			                      HWND edit = FindChild(box, L"Edit");
			                      wchar_t title[64] = {};
			                      GetWindowTextW(box, title, 64);
			                      seen.title = title;
			                      wchar_t text[512] = {};
			                      GetWindowTextW(edit, text, 512);
			                      seen.text = text;
			                      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&seen.selectionStart),
			                                   reinterpret_cast<LPARAM>(&seen.selectionEnd));
			                      seen.parentEnabled = IsWindowEnabled(parent) != FALSE;
			                      // GetFocus knows only the focus of the calling thread's message
			                      // queue, so this needs the callback to run on the thread that
			                      // owns the prompt.
			                      seen.editFocused = (GetFocus() == edit);
			                      GetClientRect(box, &seen.client);
			                      seen.ok = ChildRect(box, FindChild(box, L"Button", L"OK"));
			                      seen.cancel = ChildRect(box, FindChild(box, L"Button", L"Cancel"));
			                      if(typed)
			                      {
				                      SetWindowTextW(edit, typed);
			                      }
			                      // Posted, not sent, so that the key passes through the prompt's
			                      // message loop like a real one. A sent message would go straight
			                      // to the edit's procedure and bypass the loop.
			                      PostMessageW(edit, WM_KEYDOWN, key, 0);
			                      return true;
		                      });
	}
}

TEST(InputBoxTest, EnterAcceptsTheTypedText)
{
	CTestWindow parent;
	parent.Show(SW_SHOW);
	SetActiveWindow(parent);
	CInputBox inputBox(L"Goto Address", L"Enter new address:", L"0x00100000");
	SEEN seen;
	// The actor has to be in place before GetValue, which returns only once the prompt has been
	// answered.
	std::unique_ptr<CUserActor> user(Answer(seen, parent, L"0x1234", VK_RETURN));
	const wchar_t* value = inputBox.GetValue(parent);
	ASSERT_TRUE(user->IsDone());
	ASSERT_NE(value, nullptr);
	EXPECT_STREQ(value, L"0x1234");
	EXPECT_EQ(seen.title, L"Goto Address");
	EXPECT_EQ(seen.text, L"0x00100000");
	EXPECT_EQ(seen.selectionStart, 0u);
	// The initial text "0x00100000" has 10 characters, so a selection from 0 to 10 covers it whole
	// and typing replaces it.
	EXPECT_EQ(seen.selectionEnd, 10u);
	EXPECT_TRUE(seen.editFocused);
	EXPECT_FALSE(seen.parentEnabled);
	EXPECT_TRUE(IsWindowEnabled(parent));
	// No top-level window of the prompt's class may be left once the value has been returned.
	EXPECT_EQ(FindChild(nullptr, L"CInputBox"), nullptr);

	// The buttons: 75 wide, at the right, 5 apart, 10 from the edge.
	EXPECT_EQ(seen.ok.right - seen.ok.left, 75);
	EXPECT_EQ(seen.cancel.right - seen.cancel.left, 75);
	EXPECT_EQ(seen.cancel.right, seen.client.right - 10);
	EXPECT_EQ(seen.cancel.left - seen.ok.right, 5);
}

TEST(InputBoxTest, EscapeCancels)
{
	CTestWindow parent;
	// A null initial text must show up as an empty edit, as the check on seen.text confirms.
	CInputBox inputBox(L"New Function", L"New Function Name:", nullptr);
	SEEN seen;
	std::unique_ptr<CUserActor> user(Answer(seen, parent, L"ignored", VK_ESCAPE));
	// Text was entered before Escape, yet the result is null and not that text, so a caller can
	// tell cancelling from accepting.
	EXPECT_EQ(inputBox.GetValue(parent), nullptr);
	EXPECT_TRUE(user->IsDone());
	EXPECT_EQ(seen.text, L"");
	EXPECT_TRUE(IsWindowEnabled(parent));
}

TEST(InputBoxTest, LongTextIsCutTo255Characters)
{
	CTestWindow parent;
	CInputBox inputBox(L"New Function", L"New Function Name:", L"");
	// SetWindowTextW is not held back by an edit control's typing limit, so all 300 characters can
	// reach the edit and the value must still come back with 255.
	const std::wstring typed(300, L'f');
	SEEN seen;
	std::unique_ptr<CUserActor> user(Answer(seen, parent, typed.c_str(), VK_RETURN));
	const wchar_t* value = inputBox.GetValue(parent);
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(std::wstring(value), std::wstring(255, L'f'));
}

TEST(InputBoxTest, ButtonsAndCloseBox)
{
	// A null button means closing through the system menu instead of clicking.
	struct CASE
	{
		const char* name;
		const wchar_t* button;
		bool accepted;
	};
	const CASE cases[] = {{"OK", L"OK", true}, {"Cancel", L"Cancel", false}, {"close box", nullptr, false}};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		CTestWindow parent;
		CInputBox inputBox(L"Prompt", L"Value:", L"42");
		CUserActor user(L"CInputBox",
		                [&](HWND box)
		                {
			                if(c.button)
			                {
				                SendMessageW(FindChild(box, L"Button", c.button), BM_CLICK, 0, 0);
			                }
			                else
			                {
				                // Posts the command that the close box produces, so the prompt
				                // handles it after the callback has returned.
				                PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
			                }
			                return true;
		                });
		const wchar_t* value = inputBox.GetValue(parent);
		// Only OK gives a value, the unchanged initial text "42"; Cancel and the close box both
		// give null.
		EXPECT_EQ(value != nullptr, c.accepted);
		if(value)
		{
			EXPECT_STREQ(value, L"42");
		}
		EXPECT_TRUE(IsWindowEnabled(parent));
	}
}

TEST(InputBoxTest, ScriptedUserAnswersWithoutAWindow)
{
	// The input boxes are never handed this object; creating it is enough for them to use it. Its
	// answers are taken in the order they were added, one for each prompt.
	CScriptedUserInteraction user;
	user.AnswerInputBox(std::wstring(L"0x2000"));
	user.AnswerInputBox(std::nullopt);
	user.AnswerInputBox(std::wstring(400, L'x'));
	CInputBox first(L"Goto Address", L"Enter new address:", L"0x00000000");
	EXPECT_STREQ(first.GetValue(nullptr), L"0x2000");
	CInputBox second(L"New Function", L"New Function Name:", nullptr);
	EXPECT_EQ(second.GetValue(nullptr), nullptr);
	CInputBox third(L"New Function", L"New Function Name:", nullptr);
	// The scripted answer of 400 characters is cut to 255 as well, so the limit holds without a
	// real edit control.
	EXPECT_EQ(std::wstring(third.GetValue(nullptr)), std::wstring(255, L'x'));
	// Unscripted: the user just presses Enter.
	CInputBox fourth(L"Goto Address", L"Enter new address:", L"00000000");
	EXPECT_STREQ(fourth.GetValue(nullptr), L"00000000");

	const auto& asked = user.GetInputBoxes();
	// The fourth prompt had no scripted answer but is recorded too. The stop here protects the
	// indexed checks below.
	ASSERT_EQ(asked.size(), 4u);
	EXPECT_EQ(asked[0].title, L"Goto Address");
	EXPECT_EQ(asked[0].prompt, L"Enter new address:");
	EXPECT_EQ(asked[0].initialText, L"0x00000000");
	EXPECT_EQ(asked[1].initialText, L"");
}

TEST(InputBoxTest, ActiveWindowIsGivenBackEvenWithoutAParent)
{
	CTestWindow active;
	active.Show(SW_SHOW);
	SetActiveWindow(active);
	// The test is about the active window, so it makes no sense unless the window really became
	// active.
	ASSERT_EQ(GetActiveWindow(), active.m_hWnd);
	bool enabledDuringPrompt = true;
	CUserActor user(L"CInputBox",
	                [&](HWND box)
	                {
		                // Read while the prompt is open: the active window must be disabled even
		                // though GetValue is given no parent, and enabled again afterwards.
		                enabledDuringPrompt = IsWindowEnabled(active) != FALSE;
		                PostMessageW(FindChild(box, L"Edit"), WM_KEYDOWN, VK_RETURN, 0);
		                return true;
	                });
	CInputBox inputBox(L"Prompt", L"Value:", L"7");
	EXPECT_STREQ(inputBox.GetValue(nullptr), L"7");
	EXPECT_FALSE(enabledDuringPrompt);
	EXPECT_TRUE(IsWindowEnabled(active));
}
