/*
 * Writes a file under a temporary name and swaps it in at the end. The caller checks IsOpen,
 * writes through GetStream, which needs an open stream, and finishes with Commit; otherwise the
 * destructor discards the temporary file.
 */
#include "ui_win32/saves/ReplacingFile.h"
#include <stdexcept>
#include <string>
#include <system_error>
#include "framework/Platform.h"

CReplacingFile::CReplacingFile(const std::filesystem::path& targetPath)
    : m_targetPath(targetPath)
{
	// A save may hold a file of any name: never write over one.
	for(int attempt = 0; attempt < 100; attempt++)
	{
		std::filesystem::path candidate = targetPath;
		candidate += ".tmp";
		if(attempt != 0)
		{
			candidate += std::to_string(attempt);
		}
		std::error_code error;
		// A name whose existence can't be determined counts as taken.
		if(std::filesystem::exists(candidate, error) || error)
		{
			continue;
		}
		m_file = Framework::Platform::OpenFile(candidate, "wb");
		if(m_file != nullptr)
		{
			m_temporaryPath = candidate;
			// The stream owns the file and closes it.
			m_stream = std::make_unique<Framework::CStdStream>(m_file);
		}
		// Only a taken name leads to another attempt; an open that fails ends the search and
		// leaves IsOpen false.
		break;
	}
}

CReplacingFile::~CReplacingFile()
{
	Discard();
}

bool CReplacingFile::IsOpen() const
{
	return m_stream != nullptr;
}

Framework::CStream& CReplacingFile::GetStream()
{
	return *m_stream;
}

void CReplacingFile::Commit()
{
	if(m_stream == nullptr)
	{
		throw std::runtime_error("Error while writing to stream.");
	}
	// The order matters: the sync needs the file open, and the stream has to close it before the
	// rename.
	bool written = Framework::Platform::SyncFile(m_file);
	m_stream.reset();
	m_file = nullptr;
	if(!written || !Framework::Platform::RenameReplacing(m_temporaryPath, m_targetPath))
	{
		Discard();
		throw std::runtime_error("Error while writing to stream.");
	}
	// Emptied so that the destructor's Discard finds nothing to delete.
	m_temporaryPath.clear();
}

void CReplacingFile::Discard()
{
	m_stream.reset();
	m_file = nullptr;
	if(!m_temporaryPath.empty())
	{
		std::error_code error;
		std::filesystem::remove(m_temporaryPath, error);
		m_temporaryPath.clear();
	}
}
