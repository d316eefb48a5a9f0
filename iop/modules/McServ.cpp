/*
 * Serves memory card requests from host folders, one for each of two ports, found through
 * preferences. ProcessRequest wraps the argument block in a REQUEST, from which the handlers read
 * words and text by byte offset, and writes a handler's result to the answer's first word. Open
 * files a host FILE under a new handle in m_files, and Seek, Read, Write and Close find it there.
 * Data bound for EE RAM has its range checked first and is reported through NotifyEeRamWrite
 * afterwards, which tells nobody until SetEeRamWriteHandler has been called.
 */
#include "iop/modules/McServ.h"
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include "framework/Config.h"
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "iop/EeRam.h"
#include "iop/modules/SifMan.h"

using namespace Iop;

namespace
{
	const uint32_t GETINFO_REQUEST_SIZE = 32;
	const uint32_t GETINFO_RESULT_SIZE = 0x94;
	const uint32_t PATH_OFFSET = 20;
	const uint32_t LEADING_BYTES_OFFSET = 32;
	const uint32_t CARD_FREE_SPACE = 0x800000;
	const uint32_t CARD_TYPE_PS2 = 2;
	// The card folders' preferences, under the names the machine registers.
	const char* const PREFERENCE_MC0_DIRECTORY = "ps2.mc0.directory";
	const char* const PREFERENCE_MC1_DIRECTORY = "ps2.mc1.directory";

	void Store(uint8_t* target, uint32_t value)
	{
		// Copied as bytes, since a target in guest memory needn't be aligned.
		memcpy(target, &value, 4);
	}

	// A card path given to the host: only the card folder itself ("", "/")
	// may be empty.
	bool MakeCardRelativePath(const std::string& path, bool allowRoot, std::filesystem::path& relative)
	{
		// True for an empty path and for one made only of slashes. ChDir allows these; Open
		// doesn't, as it needs a name.
		if(allowRoot && path.find_first_not_of("/\\") == std::string::npos)
		{
			relative.clear();
			return true;
		}
		return Framework::MakeSafeRelativePath(path, relative);
	}
}

uint32_t CMcServ::REQUEST::Word(uint32_t offset) const
{
	uint32_t value = 0;
	// Added in 64 bits so that a large offset can't wrap. A word that isn't wholly inside reads as
	// 0, as Word(28) does in a 30-byte request, so handlers that must tell this from a real 0
	// check the size themselves.
	if(static_cast<uint64_t>(offset) + 4 <= size)
	{
		memcpy(&value, bytes + offset, 4);
	}
	return value;
}

bool CMcServ::REQUEST::Text(uint32_t offset, std::string& text) const
{
	if(offset >= size)
	{
		return false;
	}
	auto start = reinterpret_cast<const char*>(bytes + offset);
	// The terminator must lie inside the request: text that runs to its end without one is
	// refused, not cut.
	auto end = static_cast<const char*>(memchr(start, 0, size - offset));
	if(end == nullptr)
	{
		return false;
	}
	text.assign(start, end);
	return true;
}

CMcServ::CMcServ(CSifMan& sifMan, Framework::CConfig* config)
    : m_config(config)
    , m_server([this](uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                      uint8_t* eeRam) { ProcessRequest(method, args, argsSize, ret, retSize, eeRam); })
{
	sifMan.RegisterModule(SERVER_ID, &m_server);
}

CMcServ::~CMcServ()
{
	for(const auto& file : m_files)
	{
		// Closes what the guest left open.
		fclose(file.second);
	}
}

std::string CMcServ::GetId() const
{
	return "mcserv";
}

void CMcServ::Invoke(CMIPSCpu&, unsigned int)
{
	throw std::runtime_error("Not implemented.");
}

void CMcServ::SetEeRamWriteHandler(EeRamWriteHandler handler)
{
	m_eeRamWriteHandler = std::move(handler);
}

void CMcServ::NotifyEeRamWrite(uint32_t address, uint32_t size)
{
	if(m_eeRamWriteHandler && size != 0)
	{
		// The handler gets the address masked to an offset in EE RAM.
		m_eeRamWriteHandler(address & EeRam::ADDRESS_MASK, size);
	}
}

void CMcServ::ProcessRequest(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
                             uint8_t* eeRam)
{
	// Null arguments get size 0, so every Word reads 0 and every Text fails without touching the
	// pointer.
	REQUEST request = {reinterpret_cast<const uint8_t*>(args), (args == nullptr) ? 0 : argsSize};
	uint32_t retWords = (ret == nullptr) ? 0 : retSize / 4;
	int32_t result = RESULT_OK;
	switch(method)
	{
	case METHOD_GETINFO:
		result = GetInfo(request, eeRam);
		break;
	case METHOD_OPEN:
		result = Open(request);
		break;
	case METHOD_CLOSE:
		result = Close(request);
		break;
	case METHOD_SEEK:
		result = Seek(request);
		break;
	case METHOD_READ:
		result = Read(request, eeRam);
		break;
	case METHOD_WRITE:
		result = Write(request, eeRam);
		break;
	case METHOD_CHDIR:
		result = ChDir(request);
		break;
	case METHOD_GETDIR:
		result = GetDir(request, eeRam);
		break;
	case METHOD_VERSION:
	{
		const uint32_t version[3] = {0, 0x20A, 0x20E};
		// Fills as many words as there is room for: an 8-byte answer gets the first two. The
		// return below keeps the common result from overwriting word 0.
		for(uint32_t i = 0; i < 3 && i < retWords; i++)
		{
			ret[i] = version[i];
		}
		return;
	}
	default:
		return;
	}
	if(retWords != 0)
	{
		ret[0] = static_cast<uint32_t>(result);
	}
}

bool CMcServ::GetCardFolder(uint32_t port, std::string& folder) const
{
	if(port > 1 || m_config == nullptr)
	{
		return false;
	}
	// Looked up on every call, so a changed folder counts from the next request on, while files
	// already open stay as they are.
	auto preference = m_config->FindStringPreference((port == 0) ? PREFERENCE_MC0_DIRECTORY : PREFERENCE_MC1_DIRECTORY);
	if(!preference)
	{
		return false;
	}
	folder = preference->GetValue();
	return true;
}

FILE* CMcServ::FindFile(uint32_t handle) const
{
	auto found = m_files.find(handle);
	return (found == m_files.end()) ? nullptr : found->second;
}

int32_t CMcServ::GetInfo(const REQUEST& request, uint8_t* eeRam)
{
	if(request.size < GETINFO_REQUEST_SIZE)
	{
		return RESULT_FAILED;
	}
	// The whole block is checked before the first store, so a refused request changes nothing in
	// EE RAM.
	uint8_t* result = EeRam::GetPointer(eeRam, request.Word(28), 0, GETINFO_RESULT_SIZE);
	if(result == nullptr)
	{
		return RESULT_FAILED;
	}
	// Words 12, 16 and 20 tell which fields the caller wants; the others keep the bytes they had.
	if(request.Word(12) != 0)
	{
		Store(result, CARD_TYPE_PS2);
	}
	if(request.Word(16) != 0)
	{
		Store(result + 4, CARD_FREE_SPACE);
	}
	if(request.Word(20) != 0)
	{
		Store(result + 0x90, 1);
	}
	NotifyEeRamWrite(request.Word(28), GETINFO_RESULT_SIZE);
	return RESULT_OK;
}

int32_t CMcServ::Open(const REQUEST& request)
{
	if(request.Word(0) > 1)
	{
		return RESULT_FAILED;
	}
	uint32_t flags = request.Word(8);
	std::string path;
	std::string folder;
	std::filesystem::path relative;
	// The path has to pass this check before it is joined to the folder: joining an absolute path
	// with std::filesystem would drop the card folder altogether.
	if(!request.Text(PATH_OFFSET, path) || !MakeCardRelativePath(path, false, relative) ||
	   !GetCardFolder(request.Word(0), folder))
	{
		return RESULT_BAD_PATH;
	}
	std::filesystem::path hostPath;
	try
	{
		hostPath = Framework::PathFromUtf8(folder) / relative;
	}
	catch(const std::exception&)
	{
		return RESULT_BAD_PATH;
	}
	std::error_code error;
	if(flags == OPEN_MAKE_FOLDER)
	{
		// Makes one level only. create_directory answers false for a folder that already exists as
		// well as for a missing parent, so both count as failures.
		return std::filesystem::create_directory(hostPath, error) ? RESULT_OK : RESULT_FAILED;
	}
	const char* mode = nullptr;
	// The flags are compared whole, so other combinations are refused. "r+b" needs a file that
	// exists, while "wb" creates one or empties the one that is there.
	switch(flags)
	{
	case OPEN_READ:
		mode = "rb";
		break;
	case OPEN_READ_WRITE:
		mode = "r+b";
		break;
	case OPEN_CREATE:
		mode = "wb";
		break;
	default:
		return RESULT_FAILED;
	}
	// POSIX opens a folder like a file; Windows doesn't.
	if(std::filesystem::is_directory(hostPath, error))
	{
		return RESULT_BAD_PATH;
	}
	FILE* file = Framework::Platform::OpenFile(hostPath, mode);
	if(file == nullptr)
	{
		return RESULT_BAD_PATH;
	}
	uint32_t handle = m_nextHandle++;
	m_files[handle] = file;
	return static_cast<int32_t>(handle);
}

int32_t CMcServ::Close(const REQUEST& request)
{
	auto found = m_files.find(request.Word(0));
	// A request without a full word reads as handle 0, so its size is checked too.
	if(request.size < 4 || found == m_files.end())
	{
		return RESULT_FAILED;
	}
	fclose(found->second);
	m_files.erase(found);
	return RESULT_OK;
}

int32_t CMcServ::Seek(const REQUEST& request)
{
	FILE* file = FindFile(request.Word(0));
	if(file == nullptr || request.size < 24)
	{
		return RESULT_FAILED;
	}
	auto offset = static_cast<int32_t>(request.Word(16));
	int origin = SEEK_SET;
	// Any other value, 0 included, seeks from the start.
	switch(request.Word(20))
	{
	case 1:
		origin = SEEK_CUR;
		break;
	case 2:
		origin = SEEK_END;
		break;
	}
	if(fseek(file, offset, origin) != 0)
	{
		return RESULT_FAILED;
	}
	long position = ftell(file);
	// A long has 64 bits on some hosts, so a position too large for the signed answer is refused.
	return (position < 0 || position > INT32_MAX) ? RESULT_FAILED : static_cast<int32_t>(position);
}

int32_t CMcServ::Read(const REQUEST& request, uint8_t* eeRam)
{
	FILE* file = FindFile(request.Word(0));
	if(file == nullptr || request.size < 32)
	{
		return RESULT_FAILED;
	}
	uint32_t size = request.Word(12);
	uint32_t clearAddress = request.Word(28);
	uint8_t* buffer = EeRam::GetPointer(eeRam, request.Word(24), 0, size);
	uint8_t* clear = (clearAddress == 0) ? nullptr : EeRam::GetPointer(eeRam, clearAddress, 0, 8);
	// Everything is checked before anything is touched: a refused request neither clears the 8
	// bytes nor moves the file. A clear address of 0 means there is nothing to clear, which
	// differs from an address that is out of range.
	if(size > INT32_MAX || buffer == nullptr || (clearAddress != 0 && clear == nullptr))
	{
		return RESULT_FAILED;
	}
	if(clear != nullptr)
	{
		// Cleared before the read, so where the two ranges overlap the file's data stays.
		memset(clear, 0, 8);
		NotifyEeRamWrite(clearAddress, 8);
	}
	// What a game reads from the card may be code.
	size_t count = fread(buffer, 1, size, file);
	// Reports only the bytes that came. At the end of the file that is 0, and no notice goes out.
	NotifyEeRamWrite(request.Word(24), static_cast<uint32_t>(count));
	return static_cast<int32_t>(count);
}

int32_t CMcServ::Write(const REQUEST& request, uint8_t* eeRam)
{
	FILE* file = FindFile(request.Word(0));
	if(file == nullptr || request.size < LEADING_BYTES_OFFSET)
	{
		return RESULT_FAILED;
	}
	uint32_t size = request.Word(12);
	uint32_t leadingSize = request.Word(20);
	uint8_t* buffer = EeRam::GetPointer(eeRam, request.Word(24), 0, size);
	// The size check above keeps the subtraction from wrapping. A 48-byte request can carry at
	// most 16 leading bytes.
	if(leadingSize > request.size - LEADING_BYTES_OFFSET || buffer == nullptr ||
	   static_cast<uint64_t>(size) + leadingSize > INT32_MAX)
	{
		return RESULT_FAILED;
	}
	size_t written = 0;
	if(leadingSize != 0)
	{
		// The bytes carried in the request go to the file ahead of those in EE RAM, and the answer
		// counts both: 16 and 100 give 116.
		written += fwrite(request.bytes + LEADING_BYTES_OFFSET, 1, leadingSize, file);
	}
	if(size != 0)
	{
		written += fwrite(buffer, 1, size, file);
	}
	return static_cast<int32_t>(written);
}

// Only tells whether the folder exists. No current folder is kept, so paths given to Open and
// GetDir start at the card's root.
int32_t CMcServ::ChDir(const REQUEST& request)
{
	if(request.Word(0) > 1)
	{
		return RESULT_FAILED;
	}
	std::string path;
	std::filesystem::path relative;
	if(!request.Text(PATH_OFFSET, path) || !MakeCardRelativePath(path, true, relative))
	{
		return RESULT_BAD_PATH;
	}
	std::string folder;
	if(!GetCardFolder(request.Word(0), folder))
	{
		return RESULT_FAILED;
	}
	std::error_code error;
	try
	{
		return std::filesystem::is_directory(Framework::PathFromUtf8(folder) / relative, error) ? RESULT_OK
		                                                                                        : RESULT_FAILED;
	}
	catch(const std::exception&)
	{
		return RESULT_FAILED;
	}
}

bool CMcServ::MatchPattern(const std::string& pattern, const std::string& path)
{
	// Backtracks to the last '*' only: it can't cross a '/', so the retry
	// stays within one part of the path.
	size_t p = 0;
	size_t s = 0;
	size_t starPattern = std::string::npos;
	size_t starPath = 0;
	while(s < path.size())
	{
		if(p < pattern.size() && pattern[p] == '*')
		{
			// The star begins empty; both places are kept for a retry.
			starPattern = p++;
			starPath = s;
		}
		else if(p < pattern.size() &&
		        tolower(static_cast<unsigned char>(pattern[p])) == tolower(static_cast<unsigned char>(path[s])))
		{
			p++;
			s++;
		}
		else if(starPattern != std::string::npos && path[starPath] != '/')
		{
			// Gives the star one more character and tries the rest of the pattern again from
			// there.
			p = starPattern + 1;
			s = ++starPath;
		}
		else
		{
			return false;
		}
	}
	// Stars left over may stand for nothing, so "/a*" fits "/a".
	while(p < pattern.size() && pattern[p] == '*')
	{
		p++;
	}
	return p == pattern.size();
}

int32_t CMcServ::GetDir(const REQUEST& request, uint8_t* eeRam)
{
	if(request.Word(0) > 1 || request.size < PATH_OFFSET)
	{
		return RESULT_FAILED;
	}
	uint32_t maximum = request.Word(12);
	uint32_t tableAddress = request.Word(16);
	std::string pattern;
	if(!request.Text(PATH_OFFSET, pattern))
	{
		return RESULT_BAD_PATH;
	}
	// The entry count is the guest's. Its 64-bit product is checked first, so the 32-bit product
	// in the second test can't wrap.
	if(static_cast<uint64_t>(maximum) * ENTRY_SIZE > EeRam::SIZE ||
	   EeRam::GetPointer(eeRam, tableAddress, 0, maximum * ENTRY_SIZE) == nullptr)
	{
		return RESULT_FAILED;
	}
	// The walk builds its paths with a leading '/', so "SAVE*" has to become "/SAVE*" to match.
	if(pattern.empty() || pattern[0] != '/')
	{
		pattern.insert(0, 1, '/');
	}
	std::string folderText;
	if(!GetCardFolder(request.Word(0), folderText))
	{
		return RESULT_FAILED;
	}
	std::error_code error;
	std::filesystem::path folder;
	try
	{
		folder = std::filesystem::absolute(Framework::PathFromUtf8(folderText), error);
	}
	catch(const std::exception&)
	{
		return 0;
	}
	if(error || !std::filesystem::is_directory(folder, error))
	{
		// A card whose folder is missing lists as empty instead of failing.
		return 0;
	}
	uint32_t count = 0;
	// Depth first in the host's order, into every sub-folder.
	std::function<void(const std::filesystem::path&, const std::string&, unsigned int)> walk;
	// Declared before it is assigned, because the lambda calls itself through the captured
	// variable.
	walk = [&](const std::filesystem::path& hostFolder, const std::string& cardFolder, unsigned int depth)
	{
		std::error_code listError;
		for(std::filesystem::directory_iterator entry(hostFolder, listError), end; !listError && entry != end;
		    entry.increment(listError))
		{
			// The count is shared by all depths, so a full table ends the outer loops too.
			if(count >= maximum)
			{
				return;
			}
			std::string name = Framework::PathToUtf8(entry->path().filename());
			std::string cardPath = cardFolder + "/" + name;
			std::error_code statError;
			bool isFolder = entry->is_directory(statError);
			if(MatchPattern(pattern, cardPath))
			{
				// Inside the range checked above, since count is still below maximum here.
				uint8_t* target = eeRam + ((tableAddress & EeRam::ADDRESS_MASK) + count * ENTRY_SIZE);
				uintmax_t size = isFolder ? 0 : entry->file_size(statError);
				// On failure file_size returns the largest value and sets statError; the entry
				// then shows 0.
				Store(target + 16, statError ? 0 : static_cast<uint32_t>(size));
				Store(target + 20, isFolder ? ATTRIBUTES_FOLDER : ATTRIBUTES_FILE);
				size_t nameLength = std::min<size_t>(name.size(), ENTRY_NAME_MAX);
				memcpy(target + ENTRY_NAME_OFFSET, name.data(), nameLength);
				target[ENTRY_NAME_OFFSET + nameLength] = 0;
				target[ENTRY_SIZE - 1] = 0;
				count++;
			}
			// Folders are entered whether they matched or not, since the pattern may fit something
			// deeper. The depth limit ends the walk when linked folders form a loop.
			if(isFolder && depth < 64)
			{
				walk(entry->path(), cardPath, depth + 1);
			}
		}
	};
	walk(folder, "", 0);
	// Only the entries filled in are reported, not the whole table.
	NotifyEeRamWrite(tableAddress, count * ENTRY_SIZE);
	return static_cast<int32_t>(count);
}
