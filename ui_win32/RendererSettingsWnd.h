#pragma once

#include "framework/Config.h"
#include "framework/LayoutObject.h"
#include "framework/win32/Button.h"
#include "framework/win32/ListView.h"
#include "framework/win32/ModalWindow.h"
#include "gs/GSH_OpenGL.h"

// "Renderer Settings": three of the OpenGL renderer's preferences and what
// the renderer found of the optional GL features. The boxes edit working
// values; only OK writes them, and the renderer takes them up once the
// dialog is gone.
class CRendererSettingsWnd : public Framework::Win32::CModalWindow
{
public:
	CRendererSettingsWnd(HWND parent, CGSH_OpenGL& handler);
	~CRendererSettingsWnd() override;

	void SaveSettings();

	HWND GetLinesAsQuadsBox() const;
	HWND GetForceBilinearBox() const;
	HWND GetForceFlippingBox() const;
	HWND GetOkButton() const;
	HWND GetCancelButton() const;
	Framework::Win32::CListView& GetExtensionList();

protected:
	long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;

private:
	void FillExtensionReport();
	bool ReadPreference(const char* name) const;
	void WritePreference(const char* name, bool value);

	CGSH_OpenGL& m_handler;
	Framework::CConfig& m_config;
	Framework::Win32::CButton* m_linesAsQuadsBox = nullptr;
	Framework::Win32::CButton* m_forceBilinearBox = nullptr;
	Framework::Win32::CButton* m_forceFlippingBox = nullptr;
	Framework::Win32::CButton* m_okButton = nullptr;
	Framework::Win32::CButton* m_cancelButton = nullptr;
	Framework::Win32::CListView* m_extensionList = nullptr;
	Framework::LayoutObjectPtr m_layout;
	bool m_linesAsQuads = false;
	bool m_forceBilinearTextures = false;
	bool m_forceFlippingVSync = false;
};
