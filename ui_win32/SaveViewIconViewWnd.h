#pragma once

#include <windows.h>
#include <atomic>
#include <memory>
#include <thread>
#include "framework/win32/ThreadCommand.h"
#include "framework/win32/Window.h"
#include "ui_win32/SaveView.h"
#include "ui_win32/saves/IconPreview.h"

class CSave;
class CSaveIconRenderer;

// The details pane's preview: one icon of the selected save, turning over a
// gradient, drawn by a render thread of its own off screen and copied into
// the window. Dragging with the left button turns it, the wheel zooms.
class CSaveView::CIconViewWnd : public Framework::Win32::CWindow
{
public:
	enum COMMAND
	{
		COMMAND_STOP = 0,
		COMMAND_SETSAVE = 1,
		COMMAND_SETICONTYPE = 2,
	};

	CIconViewWnd(HWND parent, const RECT& rect);
	~CIconViewWnd() override;

	// Both wait for the render thread to take them.
	void SetSave(const CSave* save);
	void SetIconType(ICONTYPE iconType);

	// The view state the render thread draws with.
	const CIconPreview& GetPreview() const;
	bool IsRenderThreadRunning() const;
	// Frames drawn so far.
	uint32_t GetFrameCount() const;

protected:
	long OnLeftButtonUp(int x, int y) override;
	long OnLeftButtonDown(int x, int y) override;
	long OnMouseMove(WPARAM keys, int x, int y) override;
	long OnMouseWheel(short delta) override;
	long OnSetCursor(HWND window, unsigned int hitTest, unsigned int mouseMessage) override;
	long OnDestroy() override;

private:
	void RenderThreadProc();
	void ReloadIconMesh();
	void StopRenderThread();
	void UpdateCursor();

	Framework::Win32::CThreadCommand m_command;
	std::thread m_renderThread;
	std::atomic<bool> m_renderThreadRunning = {false};
	std::atomic<uint32_t> m_frameCount = {0};

	// The render thread's.
	std::unique_ptr<CSaveIconRenderer> m_renderer;
	const CSave* m_save = nullptr;
	ICONTYPE m_iconType = ICON_NORMAL;

	CIconPreview m_preview;
	int m_dragStartX = 0;
	int m_dragStartY = 0;
	double m_dragStartRotationX = 0;
	double m_dragStartRotationY = 0;
};
