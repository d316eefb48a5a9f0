#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>
#include "framework/win32/UserInteraction.h"

namespace Framework
{
	namespace Win32
	{
		// Stands in for the user in tests: answers from a script, remembers
		// every question. Installs itself while it exists. Unscripted
		// questions get the answer of a user who presses Enter at once: the
		// default button of a message box, the initial text of a prompt.
		// Unscripted choosers are cancelled; file operations and "open"
		// report success without touching anything (unless file operations
		// are to be performed).
		class CScriptedUserInteraction : public CUserInteraction
		{
		public:
			struct MESSAGEBOX
			{
				HWND owner;
				std::wstring text;
				std::optional<std::wstring> caption;
				UINT type;
			};

			struct INPUTBOX
			{
				HWND parent;
				std::wstring title;
				std::wstring prompt;
				std::wstring initialText;
			};

			struct OPENFILE
			{
				HWND owner;
				std::wstring filter;
				std::wstring title;
				DWORD flags;
			};

			struct FOLDERBROWSE
			{
				HWND owner;
				std::wstring title;
				std::wstring startFolder;
			};

			struct FILEOPERATION
			{
				HWND owner;
				UINT operation;
				std::wstring from;
				std::wstring to;
				FILEOP_FLAGS flags;
			};

			struct SHELLOPEN
			{
				HWND owner;
				std::wstring path;
				int show;
			};

			CScriptedUserInteraction();
			~CScriptedUserInteraction() override;

			CScriptedUserInteraction(const CScriptedUserInteraction&) = delete;
			CScriptedUserInteraction& operator=(const CScriptedUserInteraction&) = delete;

			// The answers, used in order.
			void AnswerMessageBox(int button);
			// No value: the user cancels.
			void AnswerInputBox(std::optional<std::wstring> text);
			void AnswerOpenFile(std::optional<std::wstring> path);
			void AnswerFolder(FOLDER_RESULT result, const std::wstring& folder = std::wstring());
			void AnswerFileOperation(int result);
			// When set, file operations are carried out by the system as well.
			void SetPerformFileOperations(bool perform);

			const std::vector<MESSAGEBOX>& GetMessageBoxes() const;
			const std::vector<INPUTBOX>& GetInputBoxes() const;
			const std::vector<OPENFILE>& GetOpenFiles() const;
			const std::vector<FOLDERBROWSE>& GetFolderBrowses() const;
			const std::vector<FILEOPERATION>& GetFileOperations() const;
			const std::vector<SHELLOPEN>& GetShellOpens() const;
			const std::vector<UINT>& GetBeeps() const;

			int ShowMessageBox(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) override;
			bool RunInputBox(CInputBox& inputBox, HWND parent) override;
			BOOL ShowOpenFileDialog(OPENFILENAMEW& openFileName) override;
			FOLDER_RESULT BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder,
			                              std::wstring& chosenFolder) override;
			int ShellFileOperation(HWND owner, UINT operation, const std::wstring& from, const std::wstring& to,
			                       FILEOP_FLAGS flags) override;
			bool ShellOpen(HWND owner, const std::wstring& path, int show) override;
			void Beep(UINT type) override;

		private:
			CUserInteraction* m_previous = nullptr;

			std::deque<int> m_messageBoxAnswers;
			std::deque<std::optional<std::wstring>> m_inputBoxAnswers;
			std::deque<std::optional<std::wstring>> m_openFileAnswers;
			std::deque<std::pair<FOLDER_RESULT, std::wstring>> m_folderAnswers;
			std::deque<int> m_fileOperationAnswers;
			bool m_performFileOperations = false;

			std::vector<MESSAGEBOX> m_messageBoxes;
			std::vector<INPUTBOX> m_inputBoxes;
			std::vector<OPENFILE> m_openFiles;
			std::vector<FOLDERBROWSE> m_folderBrowses;
			std::vector<FILEOPERATION> m_fileOperations;
			std::vector<SHELLOPEN> m_shellOpens;
			std::vector<UINT> m_beeps;
		};
	}
}
