/*
 * Checks that running a component's settings dialog creates it, runs it modally, deletes it and
 * then tells the component. The component, the dialog and the dialog's destructor append to one
 * shared event list, so a single comparison proves the order. The dialog ends itself with a posted
 * Escape key, so no user is needed.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "framework/win32/SettingsDialogProvider.h"
#include "TestWindow.h"

using namespace Framework::Win32;

namespace
{
	std::vector<std::string> g_events;

	class CTestDialog : public CModalWindow
	{
	public:
		explicit CTestDialog(HWND parent)
		    : CModalWindow(parent)
		{
			Create(0, TestSupport::RegisterTestClass(), L"Settings", WS_POPUPWINDOW | WS_CAPTION, CRect(0, 0, 200, 100),
			       parent);
			// The user closes it at once.
			PostMessageW(m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
		}
		~CTestDialog() override
		{
			g_events.push_back("dialog deleted");
		}

	protected:
		void Close() override
		{
			g_events.push_back("dialog closed");
			CModalWindow::Close();
		}
	};

	// Stands for a machine component; only some offer a dialog.
	class CComponent
	{
	public:
		// Makes the class polymorphic; without that the dynamic_cast from CComponent* in the tests
		// would not compile.
		virtual ~CComponent() = default;
	};

	class CComponentWithDialog : public CComponent, public CSettingsDialogProvider
	{
	public:
		std::unique_ptr<CModalWindow> CreateSettingsDialog(HWND parent) override
		{
			g_events.push_back("created");
			return std::make_unique<CTestDialog>(parent);
		}
		void OnSettingsDialogDestroyed() override
		{
			g_events.push_back("destroyed");
		}
	};
}

TEST(SettingsDialogProviderTest, DialogIsRunDeletedThenReported)
{
	TestSupport::CTestWindow mainWindow;
	CComponentWithDialog component;
	CComponent* asComponent = &component;
	// The list is global and would otherwise carry events over when the test is repeated in one
	// process.
	g_events.clear();
	EXPECT_TRUE(
	    CSettingsDialogProvider::RunSettingsDialog(dynamic_cast<CSettingsDialogProvider*>(asComponent), mainWindow));
	const std::vector<std::string> expected = {"created", "dialog closed", "dialog deleted", "destroyed"};
	EXPECT_EQ(g_events, expected);
	EXPECT_TRUE(IsWindowEnabled(mainWindow));
}

TEST(SettingsDialogProviderTest, ComponentWithoutADialogIsLeftAlone)
{
	CComponent plain;
	CComponent* asComponent = &plain;
	auto provider = dynamic_cast<CSettingsDialogProvider*>(asComponent);
	EXPECT_EQ(provider, nullptr);
	// A null provider gives false, so a caller can pass the result of the cast without checking it
	// first.
	EXPECT_FALSE(CSettingsDialogProvider::RunSettingsDialog(provider, nullptr));
}
