/*
 * Checks the panel that shows one save: its detail texts, its icon choice and its export, delete
 * and open folder buttons. MakeSave writes a save folder with known contents, so the expected
 * texts can be worked out by hand. The tests pass the save in with SetSave, click the child
 * controls by message and read back their state, while a scripted user stands in for file dialogs,
 * message boxes and the shell. The test owns the save and the view gets a bare pointer, so each
 * test hands the view null before its save is destroyed.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include "framework/MemStream.h"
#include "framework/Platform.h"
#include "framework/win32/ScriptedUserInteraction.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "tests/ui_win32/saves/SaveFixtures.h"
#include "ui_win32/SaveView.h"
#include "ui_win32/SaveViewIconViewWnd.h"
#include "ui_win32/saves/Save.h"
#include "ui_win32/saves/SaveExporter.h"

using namespace SaveFixtures;
using Framework::Win32::CScriptedUserInteraction;

namespace
{
	// Reads at most 255 characters, as the buffer also holds the terminator; a longer text is cut.
	// SaveFixtures has a TextOf of its own, which MakeSave therefore names in full.
	std::wstring TextOf(HWND window)
	{
		wchar_t text[256] = {};
		GetWindowTextW(window, text, 256);
		return text;
	}

	class SaveViewTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_parent = std::make_unique<TestSupport::CTestWindow>(600, 450, WS_POPUP | WS_VISIBLE);
			RECT rect = {0, 0, 450, 400};
			m_view = std::make_unique<CSaveView>(m_parent->m_hWnd, rect);
			m_connection = m_view->OnDeleteClicked.connect([this](const CSave* save) { m_deleted = save; });
		}

		// The slot captures the fixture, so it is disconnected first. The view goes before the
		// parent, because destroying a parent window destroys its child windows too.
		void TearDown() override
		{
			m_connection.disconnect();
			m_view.reset();
			m_parent.reset();
		}

		// The folder is the same on every call, so a later save overwrites the files of an earlier
		// one. The time is set after icon.sys is written, since writing would replace it with the
		// current time.
		std::unique_ptr<CSave> MakeSave(const std::string& title, uint16_t secondLine)
		{
			std::filesystem::path folder = m_card.Path() / "BASLUS-20001";
			std::filesystem::create_directories(folder);
			TestSupport::WriteFile(folder / "icon.sys", SaveFixtures::TextOf(IconSys(title, secondLine, "icon.ico")));
			TestSupport::WriteFile(folder / "icon.ico", SaveFixtures::TextOf(SmallIcon()));
			// These 1,000 bytes bring the size shown to 964 + 32,896 + 1,000 = 34,860.
			TestSupport::WriteFile(folder / "DATA", std::string(1000, 'd'));
			// 2009-08-04 21:05:33 UTC.
			Framework::Platform::SetLastWriteTime(folder / "icon.sys", 1249419933);
			return std::make_unique<CSave>(folder);
		}

		HWND Control(CSaveView::CONTROL control)
		{
			return m_view->GetControl(control);
		}

		TestSupport::CTempDirectory m_card;
		std::unique_ptr<TestSupport::CTestWindow> m_parent;
		std::unique_ptr<CSaveView> m_view;
		boost::signals2::connection m_connection;
		// Stays null until the delete signal arrives; the tests only compare the address.
		const CSave* m_deleted = nullptr;
	};

	// The controls that are disabled without a save and enabled with one.
	const CSaveView::CONTROL BUTTONS[] = {CSaveView::CONTROL_OPENFOLDER,  CSaveView::CONTROL_NORMALICON,
	                                      CSaveView::CONTROL_COPYINGICON, CSaveView::CONTROL_DELETINGICON,
	                                      CSaveView::CONTROL_EXPORT,      CSaveView::CONTROL_DELETE};
}

TEST_F(SaveViewTest, DetailsOfASaveAndOfNone)
{
	// Without a save at start.
	EXPECT_EQ(L"--", TextOf(Control(CSaveView::CONTROL_NAME1)));
	EXPECT_EQ(L"", TextOf(Control(CSaveView::CONTROL_NAME2)));
	EXPECT_EQ(L"--", TextOf(Control(CSaveView::CONTROL_SIZE)));
	EXPECT_EQ(L"--", TextOf(Control(CSaveView::CONTROL_ID)));
	EXPECT_EQ(L"--", TextOf(Control(CSaveView::CONTROL_LASTMODIFIED)));
	for(auto button : BUTTONS)
	{
		EXPECT_FALSE(IsWindowEnabled(Control(button))) << button;
	}

	// The preview takes the room the details leave.
	RECT preview = {};
	// A client rectangle starts at 0, 0, so right and bottom are the width and height. The whole
	// view is 450 by 400.
	GetClientRect(m_view->GetIconView()->m_hWnd, &preview);
	EXPECT_GE(preview.right, 300);
	EXPECT_GE(preview.bottom, 100);

	auto save = MakeSave("ABCDEF", 6);
	m_view->SetSave(save.get());
	// The second line starts at byte 6: character 3.
	EXPECT_EQ(L"ABC", TextOf(Control(CSaveView::CONTROL_NAME1)));
	EXPECT_EQ(L"DEF", TextOf(Control(CSaveView::CONTROL_NAME2)));
	// icon.sys, the icon (32,896 bytes) and DATA.
	EXPECT_EQ(std::to_wstring(964 + 32896 + 1000) + L" bytes", TextOf(Control(CSaveView::CONTROL_SIZE)));
	EXPECT_EQ(L"BASLUS-20001", TextOf(Control(CSaveView::CONTROL_ID)));
	EXPECT_EQ(L"2009-Aug-04 21:05:33", TextOf(Control(CSaveView::CONTROL_LASTMODIFIED)));
	for(auto button : BUTTONS)
	{
		EXPECT_TRUE(IsWindowEnabled(Control(button))) << button;
	}

	m_view->SetSave(nullptr);
	EXPECT_EQ(L"--", TextOf(Control(CSaveView::CONTROL_NAME1)));
	EXPECT_FALSE(IsWindowEnabled(Control(CSaveView::CONTROL_DELETE)));
}

TEST_F(SaveViewTest, SecondLinePositionSplitsTheTitle)
{
	// The position counts bytes, two to a character: 2 leaves one character on the first line.
	// ABCDEF takes 12 bytes, so 12 leaves the second line empty, and 200, past the end, gives the
	// same result.
	const std::tuple<uint16_t, const wchar_t*, const wchar_t*> cases[] = {
	    {0, L"", L"ABCDEF"},
	    {2, L"A", L"BCDEF"},
	    {12, L"ABCDEF", L""},
	    {200, L"ABCDEF", L""},
	};
	for(const auto& test : cases)
	{
		auto save = MakeSave("ABCDEF", std::get<0>(test));
		m_view->SetSave(save.get());
		EXPECT_EQ(std::get<1>(test), TextOf(Control(CSaveView::CONTROL_NAME1))) << std::get<0>(test);
		EXPECT_EQ(std::get<2>(test), TextOf(Control(CSaveView::CONTROL_NAME2))) << std::get<0>(test);
		// The save dies at the end of this round, so the view must let go of it now.
		m_view->SetSave(nullptr);
	}
}

TEST_F(SaveViewTest, RadioButtonsTickTheIconKind)
{
	auto save = MakeSave("T", 0);
	m_view->SetSave(save.get());
	auto checked = [&](CSaveView::CONTROL control)
	{ return SendMessageW(Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED; };
	EXPECT_TRUE(checked(CSaveView::CONTROL_NORMALICON));
	// A real click is needed here: BM_SETCHECK would set this button alone and leave the others as
	// they were.
	SendMessageW(Control(CSaveView::CONTROL_COPYINGICON), BM_CLICK, 0, 0);
	EXPECT_TRUE(checked(CSaveView::CONTROL_COPYINGICON));
	EXPECT_FALSE(checked(CSaveView::CONTROL_NORMALICON));
	EXPECT_FALSE(checked(CSaveView::CONTROL_DELETINGICON));
	SendMessageW(Control(CSaveView::CONTROL_DELETINGICON), BM_CLICK, 0, 0);
	EXPECT_TRUE(checked(CSaveView::CONTROL_DELETINGICON));
	EXPECT_FALSE(checked(CSaveView::CONTROL_COPYINGICON));
	m_view->SetSave(nullptr);
}

TEST_F(SaveViewTest, ExportWritesTheDumpTheExporterMakes)
{
	auto save = MakeSave("T", 0);
	m_view->SetSave(save.get());
	Framework::CMemStream expected;
	// The expected bytes come from the exporter itself, so this test covers the button's path to
	// the file, not the dump format.
	CSaveExporter::ExportPSU(expected, save->GetPath());

	CScriptedUserInteraction user;
	auto target = m_card.Path() / "out.psu";
	// An existing file of that name is replaced without a question.
	TestSupport::WriteFile(target, "old");
	// One answer serves one file dialog. The second click finds none left, which counts as
	// cancelling.
	user.AnswerOpenFile(target.wstring());
	SendMessageW(Control(CSaveView::CONTROL_EXPORT), BM_CLICK, 0, 0);
	ASSERT_EQ(1U, user.GetOpenFiles().size());
	EXPECT_NE(std::wstring::npos, user.GetOpenFiles()[0].filter.find(L"EMS Memory Adapter Save Dumps (*.psu)"));
	ASSERT_EQ(1U, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Save exported successfully.", user.GetMessageBoxes()[0].text);
	// Compared inside EXPECT_TRUE so that a mismatch doesn't print two binary dumps. The explicit
	// size keeps zero bytes in the string.
	EXPECT_TRUE(std::string(reinterpret_cast<const char*>(expected.GetBuffer()), expected.GetSize()) ==
	            TestSupport::ReadFile(target));

	// Cancelled: nothing written, nothing said.
	SendMessageW(Control(CSaveView::CONTROL_EXPORT), BM_CLICK, 0, 0);
	EXPECT_EQ(1U, user.GetMessageBoxes().size());
	// A folder that isn't there.
	user.AnswerOpenFile((m_card.Path() / "missing" / "out.psu").wstring());
	SendMessageW(Control(CSaveView::CONTROL_EXPORT), BM_CLICK, 0, 0);
	// The cancelled export added no box, so the failure is the second one, at index 1.
	ASSERT_EQ(2U, user.GetMessageBoxes().size());
	EXPECT_EQ(L"Couldn't open file for writing.", user.GetMessageBoxes()[1].text);
	m_view->SetSave(nullptr);
}

TEST_F(SaveViewTest, DeleteRaisesTheSignalAndOpenFolderTheShell)
{
	auto save = MakeSave("T", 0);
	m_view->SetSave(save.get());
	CScriptedUserInteraction user;
	SendMessageW(Control(CSaveView::CONTROL_DELETE), BM_CLICK, 0, 0);
	// The slot connected in SetUp has run by the time SendMessageW returns.
	EXPECT_EQ(save.get(), m_deleted);
	SendMessageW(Control(CSaveView::CONTROL_OPENFOLDER), BM_CLICK, 0, 0);
	ASSERT_EQ(1U, user.GetShellOpens().size());
	// The shell must be given an absolute path, whatever form the save's own path has.
	EXPECT_EQ(std::filesystem::absolute(save->GetPath()).wstring(), user.GetShellOpens()[0].path);
	EXPECT_EQ(SW_SHOW, user.GetShellOpens()[0].show);
	m_view->SetSave(nullptr);
}
