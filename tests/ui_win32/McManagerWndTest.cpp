/*
 * Drives the memory card manager window through its own controls and checks both what it shows and
 * what happens on disk. The fixture builds two card folders, points the configuration at them and
 * opens the manager over a parent window. The tests then click buttons or send messages. A
 * scripted user stands in for file dialogs, message boxes and shell file operations, so answers
 * are queued before the click that needs them, and what was asked is read back afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "framework/Utf8.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "ps2/PS2VM_Preferences.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/McManagerWnd.h"
#include "ui_win32/MemoryCardView.h"
#include "ui_win32/SaveView.h"
#include "ui_win32/SaveViewIconViewWnd.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/Save.h"

using namespace SaveFixtures;
using Framework::Win32::CScriptedUserInteraction;

namespace
{
	// Text beyond 511 characters is cut off, as the buffer keeps one for the terminator. A window
	// without text gives an empty string.
	std::wstring WindowText(HWND window)
	{
		wchar_t text[512] = {};
		GetWindowTextW(window, text, 512);
		return text;
	}

	class McManagerWndTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Card 0 gets two saves, each with an icon and a DATA file reading "old". The import
			// test relies on that text to tell a kept file from an overwritten one.
			for(const char* id : {"SAVE_A", "SAVE_B"})
			{
				std::filesystem::path folder = Mc0() / id;
				std::filesystem::create_directories(folder);
				TestSupport::WriteFile(folder / "icon.sys", SaveFixtures::TextOf(IconSys(id, 0, "icon.ico")));
				TestSupport::WriteFile(folder / "icon.ico", SaveFixtures::TextOf(SmallIcon()));
				TestSupport::WriteFile(folder / "DATA", "old");
			}
			// The second card exists but holds no saves, which gives the tests an empty card to
			// switch to.
			std::filesystem::create_directories(m_folder.Path() / "mc1");
			// Both directories must be declared before the manager is built, because it is handed
			// this configuration in its constructor.
			m_config.DeclareStringPreference(PREF_PS2_MC0_DIRECTORY, Framework::PathToUtf8(Mc0()).c_str());
			m_config.DeclareStringPreference(PREF_PS2_MC1_DIRECTORY,
			                                 Framework::PathToUtf8(m_folder.Path() / "mc1").c_str());
			m_parent = std::make_unique<TestSupport::CTestWindow>(200, 200, WS_POPUP | WS_VISIBLE);
			m_manager = std::make_unique<CMcManagerWnd>(m_parent->m_hWnd, m_config);
			TestSupport::PumpMessages();
		}

		void TearDown() override
		{
			// The manager goes before the window that owns it. The temporary folder and the
			// configuration are members declared earlier, so they outlive both.
			m_manager.reset();
			m_parent.reset();
		}

		std::filesystem::path Mc0() const
		{
			return m_folder.Path() / "mc0";
		}

		HWND Detail(CSaveView::CONTROL control)
		{
			return m_manager->GetSaveView()->GetControl(control);
		}

		void Click(HWND button)
		{
			SendMessageW(button, BM_CLICK, 0, 0);
		}

		// The save the details show, by its id ("--" for none).
		std::wstring ShownId()
		{
			return WindowText(Detail(CSaveView::CONTROL_ID));
		}

		// The tests compare against whatever the card lists first instead of a fixed name, so they
		// don't depend on the order in which the folders are scanned. The card must hold at least
		// one save.
		std::wstring FirstId()
		{
			return Framework::Utf8ToWide(m_manager->GetCurrentMemoryCard()->GetSaveByIndex(0)->GetId());
		}

		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config{m_folder.Path() / "Config.xml"};
		std::unique_ptr<TestSupport::CTestWindow> m_parent;
		std::unique_ptr<CMcManagerWnd> m_manager;
	};
}

TEST_F(McManagerWndTest, CardsInTheListAndTheirSaves)
{
	EXPECT_EQ(L"Memory Card Manager", WindowText(m_manager->m_hWnd));
	// The manager behaves as a modal window: its parent stays disabled while it is open.
	EXPECT_FALSE(IsWindowEnabled(m_parent->m_hWnd));
	HWND list = m_manager->GetCardList();
	ASSERT_EQ(2, SendMessageW(list, CB_GETCOUNT, 0, 0));
	const wchar_t* const names[] = {L"Memory Card Slot 0 (mc0)", L"Memory Card Slot 1 (mc1)"};
	for(int i = 0; i < 2; i++)
	{
		wchar_t text[64] = {};
		SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
		EXPECT_EQ(names[i], std::wstring(text));
		// The item data carries the slot number, so a list entry can be tied to its card without
		// reading its text.
		EXPECT_EQ(i, SendMessageW(list, CB_GETITEMDATA, i, 0));
	}
	EXPECT_EQ(0, SendMessageW(list, CB_GETCURSEL, 0, 0));
	ASSERT_EQ(2U, m_manager->GetCurrentMemoryCard()->GetSaveCount());
	EXPECT_EQ(FirstId(), ShownId());

	SendMessageW(list, CB_SETCURSEL, 1, 0);
	// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a real
	// user would cause is sent by hand.
	SendMessageW(m_manager->m_hWnd, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
	EXPECT_EQ(0U, m_manager->GetCurrentMemoryCard()->GetSaveCount());
	EXPECT_EQ(L"--", ShownId());
	EXPECT_FALSE(IsWindowEnabled(Detail(CSaveView::CONTROL_EXPORT)));
}

TEST_F(McManagerWndTest, ImportAsksBeforeEachExistingFileAndRescans)
{
	auto dump = m_folder.Path() / "in.psu";
	// DATA already exists in SAVE_A and EXTRA doesn't, so one import covers both the file that
	// needs a question and the one that doesn't.
	TestSupport::WriteFile(dump, SaveFixtures::TextOf(Psu("SAVE_A", {{"DATA", "new"}, {"EXTRA", "x"}})));
	CScriptedUserInteraction user;
	user.AnswerOpenFile(dump.wstring());
	user.AnswerMessageBox(IDNO);
	Click(m_manager->GetImportButton());
	ASSERT_EQ(1U, user.GetOpenFiles().size());
	EXPECT_NE(std::wstring::npos, user.GetOpenFiles()[0].filter.find(L"All supported types"));
	// One question for DATA and one success message. EXTRA raised no question, and answering No
	// skipped just DATA, not the rest of the import.
	ASSERT_EQ(2U, user.GetMessageBoxes().size());
	std::wstring existing = std::filesystem::absolute(Mc0() / "SAVE_A" / "DATA").wstring();
	EXPECT_EQ(L"File '" + existing + L"' already exists.\r\n\r\nOverwrite?", user.GetMessageBoxes()[0].text);
	EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), user.GetMessageBoxes()[0].type);
	EXPECT_EQ(L"Save imported successfully.", user.GetMessageBoxes()[1].text);
	EXPECT_EQ("old", TestSupport::ReadFile(Mc0() / "SAVE_A" / "DATA"));
	EXPECT_EQ("x", TestSupport::ReadFile(Mc0() / "SAVE_A" / "EXTRA"));
	EXPECT_EQ(FirstId(), ShownId());
}

TEST_F(McManagerWndTest, ImportFailuresAreShown)
{
	auto garbage = m_folder.Path() / "garbage.bin";
	TestSupport::WriteFile(garbage, "not a dump");
	CScriptedUserInteraction user;
	// Three clicks follow with two file answers queued: an unknown format, a file that doesn't
	// exist, and then no answer, which counts as a cancelled dialog. Two messages are therefore
	// expected.
	user.AnswerOpenFile(garbage.wstring());
	Click(m_manager->GetImportButton());
	user.AnswerOpenFile((m_folder.Path() / "missing.psu").wstring());
	Click(m_manager->GetImportButton());
	// Cancelled: nothing.
	Click(m_manager->GetImportButton());
	ASSERT_EQ(2U, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Couldn't import save(s):\r\n\r\nUnknown input file format.", user.GetMessageBoxes()[0].text);
	EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), user.GetMessageBoxes()[0].type);
	EXPECT_EQ(L"Couldn't open file for reading.", user.GetMessageBoxes()[1].text);
	EXPECT_TRUE(IsWindowEnabled(m_manager->m_hWnd));
}

TEST_F(McManagerWndTest, DeleteRemovesTheFolderAndSelectsTheFirstSave)
{
	// The id is read before deleting, since the details move on to another save afterwards. It is
	// also the folder's name, which is used below to look for it on disk.
	std::wstring deleted = ShownId();
	CScriptedUserInteraction user;
	// The scripted user carries out the file operation here as well as recording it, so the folder
	// really disappears and the rescan finds one save.
	user.SetPerformFileOperations(true);
	// No keeps it.
	user.AnswerMessageBox(IDNO);
	Click(Detail(CSaveView::CONTROL_DELETE));
	EXPECT_EQ(2U, m_manager->GetCurrentMemoryCard()->GetSaveCount());
	user.AnswerMessageBox(IDYES);
	Click(Detail(CSaveView::CONTROL_DELETE));
	ASSERT_EQ(2U, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Are you sure you want to delete the currently selected entry?", user.GetMessageBoxes()[1].text);
	ASSERT_EQ(1U, user.GetFileOperations().size());
	EXPECT_EQ(static_cast<UINT>(FO_DELETE), user.GetFileOperations()[0].operation);
	// Shell file operations want backslashes in their paths, so a forward slash left over from
	// joining paths would be an error.
	EXPECT_EQ(std::wstring::npos, user.GetFileOperations()[0].from.find(L'/'));
	EXPECT_FALSE(std::filesystem::exists(Mc0() / deleted));
	ASSERT_EQ(1U, m_manager->GetCurrentMemoryCard()->GetSaveCount());
	EXPECT_EQ(FirstId(), ShownId());
	EXPECT_NE(deleted, ShownId());
}

TEST_F(McManagerWndTest, CloseGivesTheParentBackAndEndsBothRenderThreads)
{
	Click(m_manager->GetCloseButton());
	// Only the window is gone. The manager object lives until TearDown, so its views can still be
	// asked about their threads.
	EXPECT_FALSE(m_manager->IsWindow());
	EXPECT_TRUE(IsWindowEnabled(m_parent->m_hWnd));
	EXPECT_FALSE(m_manager->GetMemoryCardView()->IsRenderThreadRunning());
	EXPECT_FALSE(m_manager->GetSaveView()->GetIconView()->IsRenderThreadRunning());
}
