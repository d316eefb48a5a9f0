#pragma once

#include <memory>
#include <string>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		class CButton;
		class CEdit;

		// A one-line text prompt with OK and Cancel. Enter accepts, Escape
		// cancels; the answer is at most 255 characters.
		class CInputBox : public CWindow
		{
		public:
			enum : unsigned int
			{
				MAX_TEXT = 255,
			};

			CInputBox(const wchar_t* title, const wchar_t* prompt, const wchar_t* initialText);
			~CInputBox() override;

			// The entered text (valid while the input box exists), or null when
			// the user cancelled. Goes through CUserInteraction, so tests can
			// answer for the user.
			const wchar_t* GetValue(HWND parent);

			// The prompt window itself, with its own message loop; true when
			// the user accepted.
			bool RunWindow(HWND parent);

			const std::wstring& GetTitle() const;
			const std::wstring& GetPrompt() const;
			// Before the prompt: the initial text; after OK: the answer.
			const std::wstring& GetCurrentText() const;
			// Takes an answer given without the window (cut like the edit's).
			void SetAnswer(const std::wstring& answer);

		protected:
			long OnCommand(unsigned short id, unsigned short notifyCode, HWND control) override;
			long OnSysCommand(unsigned int command, LPARAM lparam) override;

		private:
			enum : unsigned short
			{
				COMMAND_ACCEPT = 1,
				COMMAND_CANCEL = 2,
			};

			void EnableOwners();
			void Finish(bool accepted);

			std::wstring m_title;
			std::wstring m_prompt;
			std::wstring m_text;
			CButton* m_okButton = nullptr;
			CButton* m_cancelButton = nullptr;
			CEdit* m_edit = nullptr;
			LayoutObjectPtr m_layout;
			bool m_cancelled = true;
			HWND m_parent = nullptr;
			HWND m_disabledWindow = nullptr;
		};
	}
}
