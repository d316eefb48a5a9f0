/*
 * Opens the system information and about windows and compares their texts with values taken
 * independently from the processor, zlib and the build date. The processor's speed is measured on
 * another thread and reaches the label by a message, so the test has to pump messages until it
 * appears. Closing early and refreshing the counts are tested separately.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <chrono>
#include <cpuid.h>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <zlib.h>
#include "framework/StringConversion.h"
#include "tests/framework/win32/TestWindow.h"
#include "ui_win32/AboutWnd.h"
#include "ui_win32/SysInfoText.h"
#include "ui_win32/SysInfoWnd.h"
#include "ui_win32/VersionInfo.h"

namespace
{
	std::wstring WindowText(HWND window)
	{
		wchar_t text[512] = {};
		GetWindowTextW(window, text, 512);
		return text;
	}

	// LB_GETTEXT takes no buffer size, so an item must fit in 64 characters with its terminator.
	std::wstring ListBoxItem(HWND list, int index)
	{
		wchar_t text[64] = {};
		SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
		return text;
	}

	// Answers this thread's messages for a while.
	void Pump(std::chrono::milliseconds duration)
	{
		const auto end = std::chrono::steady_clock::now() + duration;
		while(std::chrono::steady_clock::now() < end)
		{
			TestSupport::PumpMessages();
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}
}

TEST(SysInfoWndTest, ShowsCountsFeaturesAndTheMeasuredProcessor)
{
	TestSupport::CTestWindow parent;
	CSysInfoWnd window(parent);
	EXPECT_EQ(L"System Information", window.GetText());
	EXPECT_FALSE(IsWindowEnabled(parent));
	// The first digit can't be 0, since at least this process is running.
	const std::wregex processes(L"[1-9][0-9]* processes running\\.");
	const std::wregex threads(L"[1-9][0-9]* threads running\\.");
	EXPECT_TRUE(std::regex_match(WindowText(window.GetProcessCountLabel()), processes))
	    << Framework::WideToMultiByte(WindowText(window.GetProcessCountLabel()));
	EXPECT_TRUE(std::regex_match(WindowText(window.GetThreadCountLabel()), threads));

	// The features the processor has, sorted by the list: this program
	// needs FPU, CMOV, SSE and SSE2 at least.
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	// Leaf 1 returns the feature bits in EDX, from which the expected number of list items is
	// worked out.
	__cpuid(1, eax, ebx, ecx, edx);
	const auto names = CSysInfoText::GetFeatureNames(edx);
	HWND list = window.GetFeatureList();
	ASSERT_EQ(static_cast<LRESULT>(names.size()), SendMessageW(list, LB_GETCOUNT, 0, 0));
	std::wstring previous;
	bool sawSse2 = false;
	for(int i = 0; i < static_cast<int>(names.size()); i++)
	{
		const std::wstring item = ListBoxItem(list, i);
		// Strictly ascending order also rules out duplicates, and the empty start value rules out
		// an empty first item.
		EXPECT_LT(previous, item);
		previous = item;
		sawSse2 = sawSse2 || item == L"SSE2";
	}
	EXPECT_TRUE(sawSse2);

	// The measuring thread's text arrives by a message.
	EXPECT_EQ(L"", WindowText(window.GetProcessorLabel()));
	// Ten seconds is only the limit; the loop ends as soon as the label has a text.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while(WindowText(window.GetProcessorLabel()).empty() && std::chrono::steady_clock::now() < end)
	{
		Pump(std::chrono::milliseconds(20));
	}
	const std::wstring processor = WindowText(window.GetProcessorLabel());
	unsigned int maxLeaf = 0;
	// Leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, hence the order of the
	// arguments below.
	__cpuid(0, maxLeaf, ebx, ecx, edx);
	// Vendor texts are letters only.
	const std::wstring vendor = Framework::MultiByteToWide(CSysInfoText::FormatVendor(ebx, edx, ecx));
	EXPECT_TRUE(std::regex_match(processor, std::wregex(vendor + L" @ ~[1-9][0-9]* MHz")))
	    << Framework::WideToMultiByte(processor);
	// For comparison with /proc/cpuinfo: printed, not asserted.
	printf("System Information measured: %ls\n", processor.c_str());
}

TEST(SysInfoWndTest, ClosingBeforeTheMeasurementEndsReturns)
{
	TestSupport::CTestWindow parent;
	const auto start = std::chrono::steady_clock::now();
	{
		// The inner block puts the destructor inside the measured time, so any wait for the thread
		// counts too.
		CSysInfoWnd window(parent);
		SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
		EXPECT_FALSE(window.IsWindow());
	}
	const auto elapsed =
	    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
	printf("System Information opened and closed in %d ms\n", static_cast<int>(elapsed));
	EXPECT_TRUE(IsWindowEnabled(parent));
	// A text posted by a thread that finished anyway goes nowhere.
	Pump(std::chrono::milliseconds(50));
}

TEST(SysInfoWndTest, CountsAreTakenAgainAtEveryTick)
{
	TestSupport::CTestWindow parent;
	CSysInfoWnd window(parent);
	// Blanked first, so that a text found afterwards can only come from the tick.
	SetWindowTextW(window.GetThreadCountLabel(), L"");
	SendMessageW(window, WM_TIMER, CSysInfoWnd::COUNT_TIMER_ID, 0);
	EXPECT_TRUE(std::regex_match(WindowText(window.GetThreadCountLabel()), std::wregex(L"[0-9]+ threads running\\.")));
}

TEST(AboutWndTest, ShowsTheIconAndTheVersionLine)
{
	TestSupport::CTestWindow parent;
	CAboutWnd window(parent);
	EXPECT_EQ(L"About Tarvex!", window.GetText());
	// The build date and zlib version are asked for at run time, while the boost version is fixed
	// text here and must be changed along with the library.
	const std::wstring expected = L"Version 0.26 (" + Framework::MultiByteToWide(CVersionInfo::GetBuildDate()) +
	                              L") - zlib v" + Framework::MultiByteToWide(zlibVersion()) + L" - boost v1.74.0";
	EXPECT_EQ(expected, WindowText(window.GetVersionLabel()));

	HICON icon = reinterpret_cast<HICON>(SendMessageW(window.GetIconControl(), STM_GETICON, 0, 0));
	ASSERT_NE(nullptr, icon);
	ICONINFO info = {};
	ASSERT_TRUE(GetIconInfo(icon, &info));
	BITMAP bitmap = {};
	GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
	EXPECT_EQ(48, bitmap.bmWidth);
	// An icon without a colour bitmap keeps two masks stacked in one, at double height, so the
	// height is checked only for a colour icon.
	if(info.hbmColor)
	{
		EXPECT_EQ(48, bitmap.bmHeight);
		DeleteObject(info.hbmColor);
	}
	// GetIconInfo makes new bitmaps that the caller must delete; the icon itself stays with the
	// control.
	DeleteObject(info.hbmMask);
	const Framework::Win32::CRect iconRect = Framework::Win32::CRect(
	    [&]()
	    {
		    RECT rect = {};
		    GetClientRect(window.GetIconControl(), &rect);
		    return rect;
	    }());
	// The control must be exactly as large as the icon, so that it is neither clipped nor
	// surrounded by a gap.
	EXPECT_EQ(48, iconRect.Width());
	EXPECT_EQ(48, iconRect.Height());

	SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
	EXPECT_TRUE(IsWindowEnabled(parent));
}
