#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include "framework/LayoutObject.h"
#include "framework/win32/ListBox.h"
#include "framework/win32/ModalWindow.h"
#include "framework/win32/Static.h"

// "System Information": the host's process and thread counts (every 2 s),
// the processor's vendor and measured clock, its feature flags. The clock
// is measured on a thread of its own, which hands its text to the window
// by a posted message and never waits for the window.
class CSysInfoWnd : public Framework::Win32::CModalWindow
{
public:
	enum
	{
		COUNT_TIMER_ID = 0,
		COUNT_PERIOD = 2000,
		WM_PROCESSOR_TEXT = WM_USER + 1,
	};

	explicit CSysInfoWnd(HWND parent);
	// Stops a measurement still running and joins its thread.
	~CSysInfoWnd() override;

	void UpdateProcessCounts();
	void UpdateProcessorFeatures();

	HWND GetProcessCountLabel() const;
	HWND GetThreadCountLabel() const;
	HWND GetProcessorLabel() const;
	HWND GetFeatureList() const;

protected:
	long OnTimer() override;
	LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
	void MeasureProcessorThread();

	Framework::Win32::CStatic* m_processCountLabel = nullptr;
	Framework::Win32::CStatic* m_threadCountLabel = nullptr;
	Framework::Win32::CStatic* m_processorLabel = nullptr;
	Framework::Win32::CListBox* m_featureList = nullptr;
	Framework::LayoutObjectPtr m_layout;

	std::thread m_measureThread;
	std::atomic<bool> m_stopMeasuring{false};
	std::mutex m_processorTextMutex;
	std::wstring m_processorText;
};
