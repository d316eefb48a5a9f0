/*
 * Drives the renderer settings dialog as a user would and checks two values that change at
 * different times: the stored preference and the renderer's own copy. The fixture keeps its
 * preferences in a temporary folder, builds a renderer on them and registers a factory for the
 * dialog. RunDialog opens the dialog through the provider while a user actor plays the test's
 * clicks on it. The last test constructs the dialog directly and reads its extension list.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include "framework/Config.h"
#include "framework/win32/SettingsDialogProvider.h"
#include "gs/GSH_OpenGLWin32.h"
#include "tests/TestSupport.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/RendererSettingsWnd.h"

using Framework::CConfig;

namespace
{
	// The renderer is never started here: only its settings and its
	// preference store are used.
	class RendererSettingsWndTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_config = std::make_unique<CConfig>(m_folder.Path() / "Config.xml");
			m_handler = std::make_unique<CGSH_OpenGLWin32>(nullptr, *m_config);
			CGSH_OpenGLWin32::SetSettingsDialogFactory(
			    [](HWND parent, CGSH_OpenGL& handler)
			    { return std::make_unique<CRendererSettingsWnd>(parent, handler); });
		}
		// The factory is static, so it would outlive this fixture if it weren't cleared.
		void TearDown() override
		{
			CGSH_OpenGLWin32::SetSettingsDialogFactory(nullptr);
		}

		// Reads the store itself, not the renderer. The lookup's result is used unchecked, so the
		// name must be a registered preference.
		bool Preference(const char* name)
		{
			return m_config->FindBooleanPreference(name)->GetValue();
		}

		// Runs the dialog as the main window does; the action plays the user.
		void RunDialog(const std::function<void(CRendererSettingsWnd&)>& action)
		{
			// The actor has to be waiting before the dialog opens, because RunSettingsDialog comes
			// back only when the dialog is over.
			TestSupport::CUserActor actor(L"RendererSettingsWnd",
			                              [&](HWND window)
			                              {
				                              auto dialog = dynamic_cast<CRendererSettingsWnd*>(
				                                  Framework::Win32::CWindow::GetClassPtr(window));
				                              EXPECT_NE(nullptr, dialog);
				                              // EXPECT_NE records a failure but goes on, so a
				                              // window of another class must be kept from the
				                              // action here.
				                              if(dialog)
				                              {
					                              action(*dialog);
				                              }
				                              return true;
			                              });
			EXPECT_TRUE(CSettingsDialogProvider::RunSettingsDialog(m_handler.get(), m_parent));
			EXPECT_TRUE(actor.IsDone());
			// A modal dialog disables its owner while it runs; the owner must be usable again
			// afterwards.
			EXPECT_TRUE(IsWindowEnabled(m_parent));
		}

		// SendMessageW returns after the button has handled the click, so the caller can check the
		// effect on its next line.
		static void Click(HWND button)
		{
			SendMessageW(button, BM_CLICK, 0, 0);
		}

		// Members are destroyed in reverse order: the handler goes before the config it was given,
		// and the config before the folder its file lies in.
		TestSupport::CTempDirectory m_folder;
		TestSupport::CTestWindow m_parent;
		std::unique_ptr<CConfig> m_config;
		std::unique_ptr<CGSH_OpenGLWin32> m_handler;
	};
}

TEST_F(RendererSettingsWndTest, CancelAfterTickingLeavesThePreference)
{
	RunDialog(
	    [](CRendererSettingsWnd& dialog)
	    {
		    Click(dialog.GetLinesAsQuadsBox());
		    // Proves that the click did tick the box; otherwise the checks after Cancel would pass
		    // without testing anything.
		    EXPECT_EQ(BST_CHECKED, SendMessageW(dialog.GetLinesAsQuadsBox(), BM_GETCHECK, 0, 0));
		    Click(dialog.GetCancelButton());
	    });
	EXPECT_FALSE(Preference(CGSH_OpenGL::PREF_LINEASQUADS));
	EXPECT_FALSE(m_handler->GetLinesAsQuads());
}

TEST_F(RendererSettingsWndTest, OkWritesTheTickedValueAndTheRendererTakesItAfterwards)
{
	RunDialog(
	    [this](CRendererSettingsWnd& dialog)
	    {
		    Click(dialog.GetLinesAsQuadsBox());
		    Click(dialog.GetOkButton());
		    // Written now, taken up by the renderer only once the dialog is gone.
		    EXPECT_TRUE(Preference(CGSH_OpenGL::PREF_LINEASQUADS));
		    EXPECT_FALSE(m_handler->GetLinesAsQuads());
	    });
	EXPECT_TRUE(Preference(CGSH_OpenGL::PREF_LINEASQUADS));
	EXPECT_TRUE(m_handler->GetLinesAsQuads());
	EXPECT_FALSE(Preference(CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES));
}

// One box opens ticked and the other unticked, so the double click is tried from both states.
TEST_F(RendererSettingsWndTest, TickingTwiceWritesTheOpeningValue)
{
	m_config->FindBooleanPreference(CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES)->SetValue(true);
	RunDialog(
	    [](CRendererSettingsWnd& dialog)
	    {
		    EXPECT_EQ(BST_CHECKED, SendMessageW(dialog.GetForceBilinearBox(), BM_GETCHECK, 0, 0));
		    EXPECT_EQ(BST_UNCHECKED, SendMessageW(dialog.GetForceFlippingBox(), BM_GETCHECK, 0, 0));
		    Click(dialog.GetForceBilinearBox());
		    Click(dialog.GetForceBilinearBox());
		    Click(dialog.GetForceFlippingBox());
		    Click(dialog.GetForceFlippingBox());
		    Click(dialog.GetOkButton());
	    });
	EXPECT_TRUE(Preference(CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES));
	EXPECT_FALSE(Preference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC));
	EXPECT_TRUE(m_handler->GetForceBilinearTextures());
}

TEST_F(RendererSettingsWndTest, EscapeAndTheCloseBoxWriteNothing)
{
	// Escape is posted so that it passes through the dialog's message loop, where keys are
	// translated; a sent message would go straight to the window procedure.
	const std::function<void(HWND)> closers[] = {
	    [](HWND window) { PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0); },
	    [](HWND window) { SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); },
	};
	for(const auto& close : closers)
	{
		RunDialog(
		    [&](CRendererSettingsWnd& dialog)
		    {
			    Click(dialog.GetLinesAsQuadsBox());
			    Click(dialog.GetForceFlippingBox());
			    close(dialog);
		    });
		EXPECT_FALSE(Preference(CGSH_OpenGL::PREF_LINEASQUADS));
		EXPECT_FALSE(Preference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC));
	}
}

TEST_F(RendererSettingsWndTest, ReportRowsAreSortedAndAbsentBeforeTheRendererIsUp)
{
	CRendererSettingsWnd dialog(m_parent, *m_handler);
	EXPECT_EQ(L"Renderer Settings", dialog.GetText());
	auto& list = dialog.GetExtensionList();
	const wchar_t* const rows[] = {
	    L"GL_UNSIGNED_SHORT_1_5_5_5_REV texture format",
	    L"glBlendColor function",
	    L"glBlendEquation function",
	    L"glColorTable function",
	    L"glFogCoordf function",
	};
	// Stops the test on a wrong count, before the loop reads rows that may not exist.
	ASSERT_EQ(5, list.GetItemCount());
	for(int i = 0; i < 5; i++)
	{
		EXPECT_EQ(rows[i], list.GetItemText(i, 0));
		EXPECT_EQ(L"Absent", list.GetItemText(i, 1));
	}
}
