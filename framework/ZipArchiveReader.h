#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include "framework/Stream.h"
#include "framework/ZipDefs.h"

namespace Framework
{
	// Reads the archives CZipArchiveWriter writes: 32-bit sizes, deflated
	// members, no extra fields. One member stream is open at a time.
	class CZipArchiveReader
	{
	public:
		typedef std::shared_ptr<CStream> StreamPtr;
		typedef std::list<std::string> FileNameList;

		// Reads the central directory at once; the input must outlive the reader.
		explicit CZipArchiveReader(CStream& input);
		virtual ~CZipArchiveReader() = default;

		CZipArchiveReader(const CZipArchiveReader&) = delete;
		CZipArchiveReader& operator=(const CZipArchiveReader&) = delete;

		// The member's uncompressed bytes; dropping the last copy of the
		// pointer releases the member.
		StreamPtr OpenMember(const char* name);
		// The member names, in name order, that the pattern matches whole.
		FileNameList ListMemberNames(const char* pattern) const;

		void ReleaseMember(CStream* stream);

	private:
		typedef std::map<std::string, Zip::CENTRAL_DIRECTORY_FILE_HEADER> FileHeaderList;

		void ReadCentralDirectory();

		CStream& m_input;
		FileHeaderList m_files;
		bool m_isLocked = false;
	};
}
