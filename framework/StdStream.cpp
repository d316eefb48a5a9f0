#include "framework/StdStream.h"
#include <filesystem>
#include <stdexcept>
#include <string>
#include <algorithm>
#include <cstdint>

using namespace Framework;

static size_t ClampSize(uint64_t size)
{
	return static_cast<size_t>(std::min<uint64_t>(size, SIZE_MAX));
}

CStdStream::CStdStream(FILE* file)
    : m_file(file)
{
	if(m_file == nullptr)
	{
		throw std::runtime_error("Invalid file handle.");
	}
}

CStdStream::CStdStream(const char* path, const char* mode)
    : CStdStream(fopen(path, mode))
{
}

static FILE* OpenWide(const wchar_t* path, const wchar_t* mode)
{
#ifdef _WIN32
	return _wfopen(path, mode);
#else
	// Wide paths become UTF-8 on POSIX; modes are plain ASCII.
	std::string narrowMode;
	for(const wchar_t* c = mode; *c != 0; c++)
	{
		narrowMode += static_cast<char>(*c);
	}
	return fopen(std::filesystem::path(path).c_str(), narrowMode.c_str());
#endif
}

CStdStream::CStdStream(const wchar_t* path, const wchar_t* mode)
    : CStdStream(OpenWide(path, mode))
{
}

CStdStream::~CStdStream()
{
	if(m_file != nullptr)
	{
		fclose(m_file);
	}
}

void CStdStream::Seek(int64_t offset, StreamSeekOrigin origin)
{
	int whence = SEEK_SET;
	switch(origin)
	{
	case FromStart:
		whence = SEEK_SET;
		break;
	case FromEnd:
		whence = SEEK_END;
		break;
	case FromCurrent:
		whence = SEEK_CUR;
		break;
	}
#ifdef _WIN32
	// A seek forgets the end of the file (C's fseek does), but mingw's
	// _fseeki64 keeps the flag: a file read to its end would never read
	// again.
	if(_fseeki64(m_file, offset, whence) == 0 && !ferror(m_file))
	{
		clearerr(m_file);
	}
#else
	fseeko(m_file, static_cast<off_t>(offset), whence);
#endif
}

uint64_t CStdStream::Tell()
{
#ifdef _WIN32
	return static_cast<uint64_t>(_ftelli64(m_file));
#else
	return static_cast<uint64_t>(ftello(m_file));
#endif
}

uint64_t CStdStream::Read(void* buffer, uint64_t size)
{
	if(feof(m_file) || ferror(m_file))
	{
		throw std::runtime_error("Can't read after end of file.");
	}
	return fread(buffer, 1, ClampSize(size), m_file);
}

uint64_t CStdStream::Write(const void* buffer, uint64_t size)
{
	return fwrite(buffer, 1, ClampSize(size), m_file);
}

bool CStdStream::IsEOF()
{
	return feof(m_file) != 0;
}

void CStdStream::Flush()
{
	// A write that failed in the buffer (a full disk) shows up here at the
	// latest; writers of archives rely on hearing of it.
	if(fflush(m_file) != 0 || ferror(m_file))
	{
		throw std::runtime_error("Error while writing to stream.");
	}
}
