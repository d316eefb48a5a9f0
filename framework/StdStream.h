#pragma once

#include <cstdio>
#include "framework/Stream.h"

namespace Framework
{
	// A stdio file, owned by the stream; callers open it in a binary mode.
	class CStdStream : public CStream
	{
	public:
		explicit CStdStream(FILE* file);
		CStdStream(const char* path, const char* mode);
		CStdStream(const wchar_t* path, const wchar_t* mode);
		~CStdStream() override;

		CStdStream(const CStdStream&) = delete;
		CStdStream& operator=(const CStdStream&) = delete;

		void Seek(int64_t offset, StreamSeekOrigin origin) override;
		uint64_t Tell() override;
		uint64_t Read(void* buffer, uint64_t size) override;
		uint64_t Write(const void* buffer, uint64_t size) override;
		bool IsEOF() override;
		// Throws when buffered data could not be written.
		void Flush() override;

	private:
		FILE* m_file = nullptr;
	};
}
