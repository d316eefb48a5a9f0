/*
 * Unpacks a save dump, read front to back, into folders and files below a base path. Import looks
 * at the first word, rewinds, and hands the stream to the reader for that format; each reader
 * walks the entries, goes one folder deeper at each directory it accepts and passes files to
 * ExtractFile. Entries have no index, so whatever happens to a file, its bytes must be consumed
 * for the next header to line up. The answer "yes to all" is kept in the importer and silences
 * later prompts.
 */
#include "ui_win32/saves/SaveImporter.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>
#include "framework/PathUtils.h"
#include "ui_win32/saves/ReplacingFile.h"
#include "ui_win32/saves/StreamReads.h"

using SaveStreamReads::ReadBytes;
using SaveStreamReads::ReadWord32;
using SaveStreamReads::SkipBytes;

namespace
{
	const uint32_t PSU_MODE_DIRECTORY = 0x8427;
	const uint32_t PSU_MODE_FILE = 0x8497;
	const uint32_t XPS_MAGIC = 13;
	const size_t PSU_HEADER_SIZE = 512;
	const size_t PSU_NAME_OFFSET = 0x40;
	const size_t PSU_NAME_SIZE = 448;
	const uint32_t PSU_CLUSTER_SIZE = 1024;
	const size_t XPS_NAME_SIZE = 64;
	const uint32_t XPS_FIXED_HEADER_SIZE = 82;
	const uint32_t XPS_DIRECTORY_ATTRIBUTE = 0x2000;
	const size_t COPY_CHUNK_SIZE = 1024;

	uint32_t Get32(const uint8_t* bytes)
	{
		// The top byte is cast first because shifting it as an int could reach the sign bit.
		return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
	}

	std::string FieldText(const uint8_t* field, size_t size)
	{
		const char* text = reinterpret_cast<const char*>(field);
		// A name that fills its field has no NUL, so the search is bounded by the field's size.
		return std::string(text, strnlen(text, size));
	}

	void CreateFolder(const std::filesystem::path& path)
	{
		// The card folder's parent must exist; a failure is the file
		// system's error.
		if(!std::filesystem::is_directory(path))
		{
			std::filesystem::create_directory(path);
		}
	}
}

CSaveImporter::CSaveImporter(const OverwritePromptHandlerType& overwritePromptHandler)
    : m_overwritePromptHandler(overwritePromptHandler)
{
}

void CSaveImporter::ImportSave(Framework::CStream& input, const std::filesystem::path& basePath,
                               const OverwritePromptHandlerType& overwritePromptHandler)
{
	// A new importer for each call, so an earlier "yes to all" doesn't carry over; calling Import
	// repeatedly on one object keeps it.
	CSaveImporter importer(overwritePromptHandler);
	importer.Import(input, basePath);
}

void CSaveImporter::Import(Framework::CStream& input, const std::filesystem::path& basePath)
{
	uint32_t signature = ReadWord32(input);
	// The readers expect the stream at its start, as they read this word again as part of their
	// first header. The input must therefore be seekable.
	input.Seek(0, Framework::FromStart);
	if(signature == PSU_MODE_DIRECTORY)
	{
		ImportPsu(input, basePath);
	}
	else if(signature == XPS_MAGIC)
	{
		ImportXps(input, basePath);
	}
	else
	{
		throw std::runtime_error("Unknown input file format.");
	}
}

bool CSaveImporter::IsSafeEntryName(const std::string& name)
{
	// A name the path helper would have to change (separators, "." and
	// "..", device names, trailing dots and spaces, characters Windows
	// refuses) is not used.
	if(name.empty() || Framework::MakeSafeFileName(name) != name)
	{
		return false;
	}
	// Paths are made from UTF-8 text: other bytes name no file here.
	try
	{
		Framework::PathFromUtf8(name);
	}
	catch(const std::exception&)
	{
		return false;
	}
	return true;
}

void CSaveImporter::ImportPsu(Framework::CStream& input, const std::filesystem::path& basePath)
{
	// The dump is flat: a directory entry takes every entry after it into
	// its folder, so the current folder is all the nesting there is.
	std::filesystem::path folder = basePath;
	CreateFolder(folder);
	while(true)
	{
		uint8_t header[PSU_HEADER_SIZE] = {};
		// An incomplete header ends the import quietly, so a dump has no end mark and stray bytes
		// after the last entry are ignored.
		if(!ReadBytes(input, header, sizeof(header)))
		{
			break;
		}
		uint32_t mode = header[0] | (header[1] << 8);
		uint32_t size = Get32(header + 4);
		std::string name = FieldText(header + PSU_NAME_OFFSET, PSU_NAME_SIZE);
		// A directory's size counts entries rather than bytes, so there is no data to skip, even
		// when its name is refused. In that case the files after it go into the current folder.
		if(mode == PSU_MODE_DIRECTORY)
		{
			// "." and ".." have size 0.
			if(size != 0 && IsSafeEntryName(name))
			{
				folder /= Framework::PathFromUtf8(name);
				CreateFolder(folder);
			}
		}
		else if(mode == PSU_MODE_FILE)
		{
			if(IsSafeEntryName(name))
			{
				ExtractFile(input, folder / Framework::PathFromUtf8(name), size);
			}
			else if(!SkipBytes(input, size))
			{
				break;
			}
			// Must agree with the padding ExportPSU writes: 1500 bytes of data are followed by 548
			// of padding, and 1024 by another 1024.
			if(!SkipBytes(input, PSU_CLUSTER_SIZE - (size % PSU_CLUSTER_SIZE)))
			{
				break;
			}
		}
		else
		{
			throw std::runtime_error("Invalid entry type encountered.");
		}
	}
}

void CSaveImporter::ImportXps(Framework::CStream& input, const std::filesystem::path& basePath)
{
	// Four bytes, then the 13 of the text. Input that ends early leaves zeros here and fails the
	// comparison.
	uint8_t signature[17] = {};
	ReadBytes(input, signature, sizeof(signature));
	if(memcmp(signature + 4, "SharkPortSave", 13) != 0)
	{
		throw std::runtime_error("Invalid X-Port save file.");
	}
	// Passes the 17 bytes just checked and 4 more that aren't looked at.
	input.Seek(21, Framework::FromStart);
	// Three blocks, each led by its length, are skipped. If the stream ends among them, the later
	// lengths and the area size read as 0, so no entry is extracted.
	for(int i = 0; i < 3; i++)
	{
		uint32_t length = ReadWord32(input);
		SkipBytes(input, length);
	}
	uint32_t areaSize = ReadWord32(input);
	ExtractXpsEntries(input, basePath, input.Tell() + areaSize);
}

void CSaveImporter::ExtractXpsEntries(Framework::CStream& input, const std::filesystem::path& basePath,
                                      uint64_t areaEnd)
{
	std::filesystem::path folder = basePath;
	CreateFolder(folder);
	// The end is tested only between entries: one that starts before it is read whole.
	while(input.Tell() < areaEnd)
	{
		uint8_t header[XPS_FIXED_HEADER_SIZE] = {};
		if(!ReadBytes(input, header, sizeof(header)))
		{
			break;
		}
		uint32_t headerSize = header[0] | (header[1] << 8);
		// A shorter header would make the skip below negative.
		if(headerSize < XPS_FIXED_HEADER_SIZE)
		{
			throw std::runtime_error("Invalid X-Port save file.");
		}
		std::string name = FieldText(header + 2, XPS_NAME_SIZE);
		uint32_t size = Get32(header + 2 + XPS_NAME_SIZE);
		// Offset 78: 2 bytes of header size, 64 of name, 4 of file size and 8 that aren't used.
		// These 4 bytes complete the fixed 82.
		uint32_t attributes = Get32(header + 2 + XPS_NAME_SIZE + 4 + 8);
		// The header states its own length, so a longer one is accepted: 250 would skip 168 more
		// bytes before the data.
		if(!SkipBytes(input, headerSize - XPS_FIXED_HEADER_SIZE))
		{
			break;
		}
		if((attributes & XPS_DIRECTORY_ATTRIBUTE) != 0)
		{
			if(IsSafeEntryName(name))
			{
				folder /= Framework::PathFromUtf8(name);
				CreateFolder(folder);
			}
		}
		else if(IsSafeEntryName(name))
		{
			ExtractFile(input, folder / Framework::PathFromUtf8(name), size);
		}
		else if(!SkipBytes(input, size))
		{
			break;
		}
	}
}

void CSaveImporter::ExtractFile(Framework::CStream& input, const std::filesystem::path& path, uint32_t size)
{
	if(!CanExtractFile(path))
	{
		// A refused file's data still has to be passed over to reach the next entry.
		SkipBytes(input, size);
		return;
	}
	std::error_code error;
	// Asked before the output is opened, so it tells whether a file was there beforehand.
	bool replaces = std::filesystem::exists(path, error);
	CReplacingFile output(path);
	if(!output.IsOpen())
	{
		throw std::runtime_error("Error while writing to stream.");
	}
	uint8_t buffer[COPY_CHUNK_SIZE];
	uint32_t left = size;
	bool complete = true;
	while(left != 0)
	{
		uint64_t read = 0;
		ReadBytes(input, buffer, std::min<uint64_t>(left, sizeof(buffer)), &read);
		// A short read is still written and the loop goes on; only a read of nothing means that
		// the input has ended. A size of 1500 takes reads of 1024 and 476.
		if(read == 0)
		{
			complete = false;
			break;
		}
		if(output.GetStream().Write(buffer, read) != read)
		{
			throw std::runtime_error("Error while writing to stream.");
		}
		left -= static_cast<uint32_t>(read);
	}
	// A dump cut short ends with a short file, but never in place of a
	// whole one.
	if(!complete && replaces)
	{
		output.Discard();
		return;
	}
	// Also reached with size 0, which makes an empty file, and with a cut-short file whose path
	// was free.
	output.Commit();
}

bool CSaveImporter::CanExtractFile(const std::filesystem::path& path)
{
	std::error_code error;
	if(!std::filesystem::exists(path, error) || m_overwriteAll)
	{
		return true;
	}
	// Only the prompt uses the absolute path. If it can't be formed, the path is shown as it was
	// given.
	std::filesystem::path completePath = std::filesystem::absolute(path, error);
	if(error)
	{
		completePath = path;
	}
	// Without a handler the answer is no, so existing files are kept.
	switch(m_overwritePromptHandler ? m_overwritePromptHandler(Framework::PathToUtf8(completePath)) : OVERWRITE_NO)
	{
	case OVERWRITE_YES:
		return true;
	case OVERWRITE_YESTOALL:
		m_overwriteAll = true;
		return true;
	// Any value outside the enum counts as a refusal too.
	default:
		return false;
	}
}
