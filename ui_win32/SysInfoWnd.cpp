/*
 * Shows running totals of processes and threads, the processor's features and its measured speed.
 * The totals are refreshed by a timer and the features are read once, both on the window's thread.
 * The speed comes from a worker thread that stores its text under a mutex and posts
 * WM_PROCESSOR_TEXT, upon which OnDefaultMessage copies the text into the label. The controls must
 * exist before the timer and the thread start, and the thread must be joined before the window is
 * destroyed.
 */
#include "ui_win32/SysInfoWnd.h"
#include <cpuid.h>
#include <tlhelp32.h>
#include <x86intrin.h>
#include "framework/LayoutExpression.h"
#include "framework/StringConversion.h"
#include "framework/win32/LayoutWindow.h"
#include "ui_win32/SysInfoText.h"

using namespace Framework;
using namespace Framework::Win32;

namespace
{
	const wchar_t* const CLASS_NAME = L"SysInfoWnd";
	const DWORD WINDOW_STYLE = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

CSysInfoWnd::CSysInfoWnd(HWND parent)
    : CModalWindow(parent)
{
	if(!DoesWindowClassExist(CLASS_NAME))
	{
		WNDCLASSEXW windowClass;
		FillWindowClass(windowClass, CLASS_NAME);
		RegisterClassExW(&windowClass);
	}
	Create(WS_EX_DLGMODALFRAME, CLASS_NAME, L"System Information", WINDOW_STYLE, CRect(0, 0, 200, 270), parent);

	m_processCountLabel = new CStatic(m_hWnd, L"");
	m_threadCountLabel = new CStatic(m_hWnd, L"");
	m_processorLabel = new CStatic(m_hWnd, L"");
	m_featureList = new CListBox(CRect(0, 0, 1, 1), m_hWnd);

	m_layout = VerticalLayoutContainer(
	               LayoutExpression(CLayoutWindow::CreateHorizontallyStretched(100, 20, m_processCountLabel)) +
	               CLayoutWindow::CreateHorizontallyStretched(100, 20, m_threadCountLabel) +
	               CLayoutWindow::CreateHorizontallyStretched(100, 20, new CStatic(m_hWnd, L"Processor:")) +
	               CLayoutWindow::CreateHorizontallyStretched(100, 20, m_processorLabel) +
	               CLayoutWindow::CreateHorizontallyStretched(100, 20, new CStatic(m_hWnd, L"Processor Features:")) +
	               CLayoutWindow::CreateCustom(200, 200, 1, 1, m_featureList, false))
	               .GetLayoutObject();
	// The window style has no sizing border, so arranging the controls once is enough.
	const CRect client = GetClientRect();
	m_layout->SetRect(client.Left() + 10, client.Top() + 10, client.Right() - 10, client.Bottom() - 10);
	m_layout->ApplyGeometry();

	// Fills the totals at once, so the labels aren't blank until the first timer tick.
	UpdateProcessCounts();
	UpdateProcessorFeatures();
	SetTimer(m_hWnd, COUNT_TIMER_ID, COUNT_PERIOD, nullptr);
	// Started last, since the thread uses m_hWnd and its message ends up in m_processorLabel.
	m_measureThread = std::thread([this]() { MeasureProcessorThread(); });
}

CSysInfoWnd::~CSysInfoWnd()
{
	// The thread only posts to the window, so joining it can't wait on us.
	m_stopMeasuring = true;
	if(m_measureThread.joinable())
	{
		m_measureThread.join();
	}
	// The window may already be gone by now; the timer and the window are only taken down if it
	// still exists.
	if(IsWindow())
	{
		KillTimer(m_hWnd, COUNT_TIMER_ID);
		Destroy();
	}
	m_layout.reset();
}

void CSysInfoWnd::UpdateProcessCounts()
{
	uint32_t processes = 0;
	uint32_t threads = 0;
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0);
	// If the snapshot fails, both totals stay 0 and are shown as such.
	if(snapshot != INVALID_HANDLE_VALUE)
	{
		PROCESSENTRY32W process = {};
		// The toolhelp calls fail unless dwSize is set beforehand; the same goes for the thread
		// entry below.
		process.dwSize = sizeof(process);
		for(BOOL more = Process32FirstW(snapshot, &process); more; more = Process32NextW(snapshot, &process))
		{
			processes++;
		}
		THREADENTRY32 thread = {};
		thread.dwSize = sizeof(thread);
		// A thread snapshot covers the whole system whatever process id was asked for, so this
		// counts every process's threads, as the label wants.
		for(BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
		{
			threads++;
		}
		CloseHandle(snapshot);
	}
	m_processCountLabel->SetText(CSysInfoText::FormatProcessCount(processes).c_str());
	m_threadCountLabel->SetText(CSysInfoText::FormatThreadCount(threads).c_str());
}

void CSysInfoWnd::UpdateProcessorFeatures()
{
	// Emptied first, so that a repeated call doesn't list the features twice.
	SendMessageW(*m_featureList, LB_RESETCONTENT, 0, 0);
	unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
	__cpuid(1, eax, ebx, ecx, edx);
	for(const auto& name : CSysInfoText::GetFeatureNames(edx))
	{
		const std::wstring text = MultiByteToWide(name);
		// SendMessage returns after the list box has taken the string, so the local text may go
		// out of scope.
		SendMessageW(*m_featureList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
	}
}

HWND CSysInfoWnd::GetProcessCountLabel() const
{
	return *m_processCountLabel;
}

HWND CSysInfoWnd::GetThreadCountLabel() const
{
	return *m_threadCountLabel;
}

HWND CSysInfoWnd::GetProcessorLabel() const
{
	return *m_processorLabel;
}

HWND CSysInfoWnd::GetFeatureList() const
{
	return *m_featureList;
}

long CSysInfoWnd::OnTimer()
{
	UpdateProcessCounts();
	return 0;
}

LRESULT CSysInfoWnd::OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
	if(message != WM_PROCESSOR_TEXT)
	{
		return CModalWindow::OnDefaultMessage(message, wparam, lparam);
	}
	std::wstring text;
	{
		// The lock covers only the copy; the label is set after it is released, so the worker is
		// never held up by the window.
		std::lock_guard<std::mutex> lock(m_processorTextMutex);
		text = m_processorText;
	}
	m_processorLabel->SetText(text.c_str());
	return 0;
}

void CSysInfoWnd::MeasureProcessorThread()
{
	// The high priority makes it less likely that the thread is interrupted between reading the
	// two clocks, which would skew the speed. Both ways out put it back to normal.
	SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
	LARGE_INTEGER frequency = {};
	QueryPerformanceFrequency(&frequency);
	// The window in counter ticks: at 10,000,000 ticks a second, 250 ms are 2,500,000.
	const int64_t window = frequency.QuadPart * CSysInfoText::MEASURE_WINDOW_MS / 1000;
	const uint64_t startCount = __rdtsc();
	LARGE_INTEGER start = {};
	QueryPerformanceCounter(&start);
	LARGE_INTEGER now = start;
	while(now.QuadPart < start.QuadPart + window)
	{
		// Looked at on every turn, so the destructor's join needn't sit out the whole window. A
		// stopped measurement posts nothing.
		if(m_stopMeasuring)
		{
			SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
			return;
		}
		QueryPerformanceCounter(&now);
	}
	const uint64_t endCount = __rdtsc();
	SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

	unsigned int maxLeaf = 0, ebx = 0, ecx = 0, edx = 0;
	// CPUID hands the registers back as EBX, ECX, EDX, but the vendor text runs EBX, EDX, ECX,
	// hence the changed order in the next call.
	__cpuid(0, maxLeaf, ebx, ecx, edx);
	const std::string vendor = CSysInfoText::FormatVendor(ebx, edx, ecx);
	{
		std::lock_guard<std::mutex> lock(m_processorTextMutex);
		m_processorText = CSysInfoText::FormatProcessorText(vendor, startCount, endCount);
	}
	// Posted once the text is stored and the mutex released, so the handler finds the text
	// complete.
	PostMessageW(m_hWnd, WM_PROCESSOR_TEXT, 0, 0);
}
