#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include "framework/Stream.h"

// Reads ".psu" (EMS Memory Adapter) and ".xps" (X-Port) dumps into a card
// folder, asking before it replaces a file.
class CSaveImporter
{
public:
	enum OVERWRITE_PROMPT_RETURN
	{
		OVERWRITE_YES = 0,
		OVERWRITE_YESTOALL = 1,
		OVERWRITE_NO = 2,
	};

	// Given the complete path of a file that exists already.
	typedef std::function<OVERWRITE_PROMPT_RETURN(const std::string&)> OverwritePromptHandlerType;

	explicit CSaveImporter(const OverwritePromptHandlerType& overwritePromptHandler);

	static void ImportSave(Framework::CStream& input, const std::filesystem::path& basePath,
	                       const OverwritePromptHandlerType& overwritePromptHandler);

	// Errors are std::exception: "Unknown input file format.", "Invalid
	// entry type encountered.", "Invalid X-Port save file.", the file
	// system's own when a folder can't be made, "Error while writing to
	// stream." when a file can't be written.
	void Import(Framework::CStream& input, const std::filesystem::path& basePath);

	// Whether the name may be used as one component of a path inside the
	// card folder; other entries are passed over.
	static bool IsSafeEntryName(const std::string& name);

private:
	void ImportPsu(Framework::CStream& input, const std::filesystem::path& basePath);
	void ImportXps(Framework::CStream& input, const std::filesystem::path& basePath);
	void ExtractXpsEntries(Framework::CStream& input, const std::filesystem::path& basePath, uint64_t areaEnd);
	// Writes size bytes of the input to the path, or passes over them.
	void ExtractFile(Framework::CStream& input, const std::filesystem::path& path, uint32_t size);
	bool CanExtractFile(const std::filesystem::path& path);

	OverwritePromptHandlerType m_overwritePromptHandler;
	bool m_overwriteAll = false;
};
