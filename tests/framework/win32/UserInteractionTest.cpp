#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <filesystem>
#include <fstream>
#include "framework/win32/ScriptedUserInteraction.h"
#include "framework/win32/SystemUserInteraction.h"
#include "TestWindow.h"

using namespace Framework::Win32;
using FOLDER_RESULT = CUserInteraction::FOLDER_RESULT;

TEST(UserInteractionTest, ScriptedUserStandsInWhileItExists)
{
	EXPECT_NE(dynamic_cast<CSystemUserInteraction*>(&CUserInteraction::GetInstance()), nullptr);
	{
		CScriptedUserInteraction user;
		EXPECT_EQ(&CUserInteraction::GetInstance(), &user);
		{
			CScriptedUserInteraction inner;
			EXPECT_EQ(&CUserInteraction::GetInstance(), &inner);
		}
		// Scripted users nest: the end of the inner one brings back the one before it, not the
		// system one.
		EXPECT_EQ(&CUserInteraction::GetInstance(), &user);
	}
	EXPECT_NE(dynamic_cast<CSystemUserInteraction*>(&CUserInteraction::GetInstance()), nullptr);
}

TEST(UserInteractionTest, MessageBoxesAreRecordedAndAnswered)
{
	CScriptedUserInteraction user;
	auto& ui = CUserInteraction::GetInstance();
	struct CASE
	{
		UINT type;
		int expected;
	};
	// Unscripted: the default button.
	const CASE defaults[] = {
	    {MB_OK | MB_ICONERROR, IDOK},
	    {MB_YESNO, IDYES},
	    {MB_YESNO | MB_DEFBUTTON2, IDNO},
	    {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
	    {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
	};
	for(const auto& c : defaults)
	{
		EXPECT_EQ(ui.ShowMessageBox(nullptr, L"?", nullptr, c.type), c.expected) << c.type;
	}
	// The default for MB_YESNO is IDYES, as the second case shows, so getting IDNO proves that the
	// scripted answer was used.
	user.AnswerMessageBox(IDNO);
	EXPECT_EQ(ui.ShowMessageBox(reinterpret_cast<HWND>(0x10), L"Overwrite?", L"Tarvex!", MB_YESNO), IDNO);

	const auto& boxes = user.GetMessageBoxes();
	// Five default cases plus the scripted one; the scripted box is therefore at index 5.
	ASSERT_EQ(boxes.size(), 6u);
	EXPECT_EQ(boxes[0].text, L"?");
	// A null caption is recorded as absent, which keeps it apart from an empty one.
	EXPECT_FALSE(boxes[0].caption.has_value());
	EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
	EXPECT_EQ(boxes[5].owner, reinterpret_cast<HWND>(0x10));
	EXPECT_EQ(boxes[5].text, L"Overwrite?");
	EXPECT_EQ(*boxes[5].caption, L"Tarvex!");
}

TEST(UserInteractionTest, ChoosersShellAndBeepsAreRecorded)
{
	CScriptedUserInteraction user;
	auto& ui = CUserInteraction::GetInstance();
	std::wstring folder = L"unchanged";
	// With no answer queued the browse counts as cancelled, and the output folder must keep its
	// old value.
	EXPECT_EQ(ui.BrowseForFolder(nullptr, L"Select new folder for device", L"C:\\cards", folder),
	          FOLDER_RESULT::CANCELLED);
	EXPECT_EQ(folder, L"unchanged");
	// Answers are used up in the order they were queued: CHOSEN goes to the next browse,
	// INVALID_PATH to the one after.
	user.AnswerFolder(FOLDER_RESULT::CHOSEN, L"C:\\cards\\mc1");
	user.AnswerFolder(FOLDER_RESULT::INVALID_PATH);
	EXPECT_EQ(ui.BrowseForFolder(nullptr, L"Select new folder for device", L"", folder), FOLDER_RESULT::CHOSEN);
	EXPECT_EQ(folder, L"C:\\cards\\mc1");
	EXPECT_EQ(ui.BrowseForFolder(nullptr, L"t", L"", folder), FOLDER_RESULT::INVALID_PATH);
	ASSERT_EQ(user.GetFolderBrowses().size(), 3u);
	EXPECT_EQ(user.GetFolderBrowses()[0].title, L"Select new folder for device");
	EXPECT_EQ(user.GetFolderBrowses()[0].startFolder, L"C:\\cards");

	// Unscripted file operations report success (0) and are recorded; nothing has to exist at
	// these paths.
	EXPECT_EQ(ui.ShellFileOperation(nullptr, FO_DELETE, L"C:\\cards\\mc0\\SAVE", L"", FOF_NOCONFIRMATION), 0);
	user.AnswerFileOperation(ERROR_ACCESS_DENIED);
	EXPECT_EQ(ui.ShellFileOperation(nullptr, FO_DELETE, L"C:\\x", L"", 0), ERROR_ACCESS_DENIED);
	ASSERT_EQ(user.GetFileOperations().size(), 2u);
	EXPECT_EQ(user.GetFileOperations()[0].operation, static_cast<UINT>(FO_DELETE));
	EXPECT_EQ(user.GetFileOperations()[0].from, L"C:\\cards\\mc0\\SAVE");
	EXPECT_EQ(user.GetFileOperations()[0].flags, FOF_NOCONFIRMATION);

	EXPECT_TRUE(ui.ShellOpen(nullptr, L"C:\\cards\\mc0\\SAVE", SW_SHOW));
	ASSERT_EQ(user.GetShellOpens().size(), 1u);
	EXPECT_EQ(user.GetShellOpens()[0].show, SW_SHOW);

	ui.Beep(0xFFFFFFFF);
	ASSERT_EQ(user.GetBeeps().size(), 1u);
	EXPECT_EQ(user.GetBeeps()[0], 0xFFFFFFFFu);
}

TEST(UserInteractionTest, SystemMessageBoxShowsTheText)
{
	TestSupport::CTestWindow owner;
	std::wstring shown;
	std::wstring caption;
	// Must exist before ShowMessageBox, which blocks until the box closes; the box's own message
	// loop dispatches the timer that calls this action. #32770 is the window class of system
	// dialogs.
	TestSupport::CUserActor user(L"#32770",
	                             [&](HWND box)
	                             {
		                             wchar_t text[128] = {};
		                             GetDlgItemTextW(box, 0xFFFF, text, 128);
		                             shown = text;
		                             GetWindowTextW(box, text, 128);
		                             caption = text;
		                             // Ends the box with IDOK. The texts have to be read before
		                             // this, while the box still exists.
		                             SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
		                             return true;
	                             });
	CSystemUserInteraction system;
	EXPECT_EQ(system.ShowMessageBox(owner, L"Couldn't open file for reading.", nullptr, MB_ICONERROR), IDOK);
	EXPECT_EQ(shown, L"Couldn't open file for reading.");
	// Windows titles a message box "Error" when the caption is null; the text depends on the
	// system's language.
	EXPECT_EQ(caption, L"Error");
}

namespace
{
	// Builds a small tree with a file at the top and one in a subfolder. The process id in the
	// name keeps test runs at the same time apart.
	std::filesystem::path MakeSaveFolder(const wchar_t* name)
	{
		wchar_t base[MAX_PATH] = {};
		GetTempPathW(MAX_PATH, base);
		auto folder = std::filesystem::path(base) / (name + std::to_wstring(GetCurrentProcessId()));
		std::filesystem::create_directories(folder / L"inner");
		// The unnamed stream is closed at the end of the statement, so no open handle gets in the
		// way of a later delete.
		std::ofstream(folder / L"icon.sys") << "PS2D";
		std::ofstream(folder / L"inner" / L"data.bin") << "data";
		return folder;
	}
}

TEST(UserInteractionTest, SystemFileOperationDeletesAFolderTree)
{
	const auto folder = MakeSaveFolder(L"tarvex-save-");
	CSystemUserInteraction system;
	// The flags keep the shell from asking or showing progress, which would stall an unattended
	// run.
	EXPECT_EQ(system.ShellFileOperation(nullptr, FO_DELETE, folder.wstring(), L"", FOF_NOCONFIRMATION | FOF_SILENT), 0);
	EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(UserInteractionTest, SystemFileOperationRefusesPathsThatCouldWiden)
{
	const auto folder = MakeSaveFolder(L"tarvex-keep-");
	CSystemUserInteraction system;
	// In order: empty, relative, two wildcards, a drive root and the root with a doubled
	// backslash. An accepted one could delete more than the one folder meant.
	const std::wstring refused[] = {
	    L"",       folder.filename().wstring(), (folder / L"*").wstring(), (folder / L"icon.sy?").wstring(), L"C:\\",
	    L"C:\\\\",
	};
	for(const auto& path : refused)
	{
		EXPECT_EQ(system.ShellFileOperation(nullptr, FO_DELETE, path, L"", FOF_NOCONFIRMATION | FOF_SILENT),
		          ERROR_INVALID_PARAMETER)
		    << path.c_str();
	}
	// The return codes alone would not show that nothing was deleted, so the files are looked up
	// as well.
	EXPECT_TRUE(std::filesystem::exists(folder / L"icon.sys"));
	EXPECT_TRUE(std::filesystem::exists(folder / L"inner" / L"data.bin"));
	// "open" shows folders only; a file might be a program.
	EXPECT_FALSE(system.ShellOpen(nullptr, (folder / L"icon.sys").wstring(), SW_SHOW));
	EXPECT_FALSE(system.ShellOpen(nullptr, (folder / L"missing").wstring(), SW_SHOW));
	std::filesystem::remove_all(folder);
}
