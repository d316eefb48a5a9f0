/*
 * Plays the user for code that asks through CUserInteraction. A request is first recorded with its
 * arguments, then answered from the front of the queue for its kind, or with a fixed fallback once
 * that queue is empty. The queues are independent: order counts within one kind of question, not
 * between kinds. Opening and beeping have no queue and are just recorded. Answers must be queued
 * before the code under test asks, since nothing here waits.
 */
#include "framework/win32/ScriptedUserInteraction.h"
#include "framework/win32/InputBox.h"
#include "framework/win32/SystemUserInteraction.h"

using namespace Framework::Win32;

namespace
{
	// The table is indexed by the low bits of the type, so its rows must stay in the order of the
	// MB_ constants from MB_OK (0) to MB_CANCELTRYCONTINUE (6). MB_YESNO with MB_DEFBUTTON2 is
	// 0x104: row 4, index 1, which gives IDNO.
	int DefaultButton(UINT type)
	{
		static const std::vector<int> buttons[] = {
		    {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
		    {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
		};
		const UINT kind = type & MB_TYPEMASK;
		if(kind >= sizeof(buttons) / sizeof(buttons[0]))
		{
			return IDOK;
		}
		const auto& choices = buttons[kind];
		const size_t index = (type & MB_DEFMASK) >> 8;
		// A default beyond the row's last button falls back to the first: MB_OK with MB_DEFBUTTON2
		// still gives IDOK.
		return index < choices.size() ? choices[index] : choices[0];
	}

	// A filter is pairs of texts, each ended by a null, the list by a
	// second null; kept whole, nulls included.
	std::wstring ReadFilter(const wchar_t* filter)
	{
		std::wstring result;
		if(!filter)
		{
			return result;
		}
		// An empty item marks the end of the list, so the closing null is not copied: "All", "*.*"
		// comes out as 8 characters, two of them nulls.
		while(*filter)
		{
			const std::wstring item(filter);
			result += item;
			result += L'\0';
			filter += item.size() + 1;
		}
		return result;
	}

	// False means that nothing was scripted and leaves answer as it was. That differs from a
	// scripted "no value", which returns true and means cancel.
	template <typename Type> bool Take(std::deque<Type>& answers, Type& answer)
	{
		if(answers.empty())
		{
			return false;
		}
		answer = answers.front();
		answers.pop_front();
		return true;
	}
}

CScriptedUserInteraction::CScriptedUserInteraction()
    : m_previous(CUserInteraction::SetInstance(this))
{
}

// Puts back whatever was installed before, so nested instances must be destroyed in reverse order
// of creation.
CScriptedUserInteraction::~CScriptedUserInteraction()
{
	CUserInteraction::SetInstance(m_previous);
}

void CScriptedUserInteraction::AnswerMessageBox(int button)
{
	m_messageBoxAnswers.push_back(button);
}

void CScriptedUserInteraction::AnswerInputBox(std::optional<std::wstring> text)
{
	m_inputBoxAnswers.push_back(std::move(text));
}

void CScriptedUserInteraction::AnswerOpenFile(std::optional<std::wstring> path)
{
	m_openFileAnswers.push_back(std::move(path));
}

void CScriptedUserInteraction::AnswerFolder(FOLDER_RESULT result, const std::wstring& folder)
{
	m_folderAnswers.emplace_back(result, folder);
}

void CScriptedUserInteraction::AnswerFileOperation(int result)
{
	m_fileOperationAnswers.push_back(result);
}

void CScriptedUserInteraction::SetPerformFileOperations(bool perform)
{
	m_performFileOperations = perform;
}

// This and the getters below return the live record: it grows with later requests, and that growth
// can invalidate references to its elements.
const std::vector<CScriptedUserInteraction::MESSAGEBOX>& CScriptedUserInteraction::GetMessageBoxes() const
{
	return m_messageBoxes;
}

const std::vector<CScriptedUserInteraction::INPUTBOX>& CScriptedUserInteraction::GetInputBoxes() const
{
	return m_inputBoxes;
}

const std::vector<CScriptedUserInteraction::OPENFILE>& CScriptedUserInteraction::GetOpenFiles() const
{
	return m_openFiles;
}

const std::vector<CScriptedUserInteraction::FOLDERBROWSE>& CScriptedUserInteraction::GetFolderBrowses() const
{
	return m_folderBrowses;
}

const std::vector<CScriptedUserInteraction::FILEOPERATION>& CScriptedUserInteraction::GetFileOperations() const
{
	return m_fileOperations;
}

const std::vector<CScriptedUserInteraction::SHELLOPEN>& CScriptedUserInteraction::GetShellOpens() const
{
	return m_shellOpens;
}

const std::vector<UINT>& CScriptedUserInteraction::GetBeeps() const
{
	return m_beeps;
}

int CScriptedUserInteraction::ShowMessageBox(HWND owner, const std::wstring& text, const wchar_t* caption, UINT type)
{
	// A null caption is kept apart from an empty one, so a test can tell that the system's default
	// was asked for.
	MESSAGEBOX record{owner, text, std::nullopt, type};
	if(caption)
	{
		record.caption = caption;
	}
	m_messageBoxes.push_back(record);
	int answer = 0;
	return Take(m_messageBoxAnswers, answer) ? answer : DefaultButton(type);
}

// The text is recorded before any answer is set, so the record shows what the user would have seen
// at first. A scripted cancel leaves the box untouched.
bool CScriptedUserInteraction::RunInputBox(CInputBox& inputBox, HWND parent)
{
	m_inputBoxes.push_back({parent, inputBox.GetTitle(), inputBox.GetPrompt(), inputBox.GetCurrentText()});
	std::optional<std::wstring> answer;
	if(!Take(m_inputBoxAnswers, answer))
	{
		answer = inputBox.GetCurrentText();
	}
	if(!answer)
	{
		return false;
	}
	inputBox.SetAnswer(*answer);
	return true;
}

BOOL CScriptedUserInteraction::ShowOpenFileDialog(OPENFILENAMEW& openFileName)
{
	m_openFiles.push_back({openFileName.hwndOwner, ReadFilter(openFileName.lpstrFilter),
	                       openFileName.lpstrTitle ? openFileName.lpstrTitle : L"", openFileName.Flags});
	std::optional<std::wstring> answer;
	// An empty queue and a scripted cancel end alike, with the caller's buffer unchanged.
	if(!Take(m_openFileAnswers, answer) || !answer)
	{
		return FALSE;
	}
	// The 1 is for the closing null: a buffer of 260 takes a path of at most 259 characters. The
	// scripted answer is used up even when it does not fit.
	if(!openFileName.lpstrFile || answer->size() + 1 > openFileName.nMaxFile)
	{
		// What the real dialog does with a buffer too small for the choice.
		return FALSE;
	}
	answer->copy(openFileName.lpstrFile, answer->size());
	openFileName.lpstrFile[answer->size()] = L'\0';
	return TRUE;
}

CUserInteraction::FOLDER_RESULT CScriptedUserInteraction::BrowseForFolder(HWND owner, const std::wstring& title,
                                                                          const std::wstring& startFolder,
                                                                          std::wstring& chosenFolder)
{
	m_folderBrowses.push_back({owner, title, startFolder});
	std::pair<FOLDER_RESULT, std::wstring> answer;
	if(!Take(m_folderAnswers, answer))
	{
		return FOLDER_RESULT::CANCELLED;
	}
	// The caller's folder is written for CHOSEN alone; a folder scripted with another result is
	// ignored.
	if(answer.first == FOLDER_RESULT::CHOSEN)
	{
		chosenFolder = answer.second;
	}
	return answer.first;
}

// A scripted result wins over m_performFileOperations: the operation is then not carried out, even
// when performing is switched on.
int CScriptedUserInteraction::ShellFileOperation(HWND owner, UINT operation, const std::wstring& from,
                                                 const std::wstring& to, FILEOP_FLAGS flags)
{
	m_fileOperations.push_back({owner, operation, from, to, flags});
	int answer = 0;
	if(Take(m_fileOperationAnswers, answer))
	{
		return answer;
	}
	if(m_performFileOperations)
	{
		// Uses a system object directly, because GetInstance would lead back to this one while it
		// is installed.
		return CSystemUserInteraction().ShellFileOperation(owner, operation, from, to, flags);
	}
	return 0;
}

bool CScriptedUserInteraction::ShellOpen(HWND owner, const std::wstring& path, int show)
{
	m_shellOpens.push_back({owner, path, show});
	return true;
}

void CScriptedUserInteraction::Beep(UINT type)
{
	m_beeps.push_back(type);
}
