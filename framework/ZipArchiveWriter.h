#pragma once

#include <list>
#include <memory>
#include "framework/Stream.h"
#include "framework/ZipFile.h"

namespace Framework
{
	// Collects members and writes them, each raw-deflated, as one archive.
	class CZipArchiveWriter
	{
	public:
		CZipArchiveWriter() = default;
		virtual ~CZipArchiveWriter() = default;

		CZipArchiveWriter(const CZipArchiveWriter&) = delete;
		CZipArchiveWriter& operator=(const CZipArchiveWriter&) = delete;

		// Takes ownership.
		void AddFile(CZipFile* file);
		// The output must allow seeking back. A failed write of the output
		// throws, so a full disk can't pass for a saved archive.
		void Write(CStream& output);

	private:
		std::list<std::unique_ptr<CZipFile>> m_files;
	};
}
