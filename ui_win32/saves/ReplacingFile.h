#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include "framework/StdStream.h"

// A file written beside its target and renamed over it only once it is
// whole: a failed write never leaves a truncated file in the old one's place.
class CReplacingFile
{
public:
	// Opens a fresh temporary file in the target's folder; IsOpen tells
	// whether that worked.
	explicit CReplacingFile(const std::filesystem::path& targetPath);
	// Removes the temporary file unless it was committed.
	~CReplacingFile();

	CReplacingFile(const CReplacingFile&) = delete;
	CReplacingFile& operator=(const CReplacingFile&) = delete;

	bool IsOpen() const;
	Framework::CStream& GetStream();
	// Pushes the data to the disk and renames the file over the target;
	// throws "Error while writing to stream." when any of it fails (the
	// target is then left as it was).
	void Commit();
	// Drops what was written; the target is left as it was.
	void Discard();

private:
	std::filesystem::path m_targetPath;
	std::filesystem::path m_temporaryPath;
	FILE* m_file = nullptr;
	std::unique_ptr<Framework::CStdStream> m_stream;
};
