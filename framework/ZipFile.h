#pragma once

#include <string>
#include "framework/Stream.h"

// A member to be written into a zip archive: it writes its uncompressed
// bytes when the archive is written.
class CZipFile
{
public:
	explicit CZipFile(const char* name);
	virtual ~CZipFile() = default;

	virtual void Write(Framework::CStream& stream) = 0;

	const char* GetName() const;

private:
	std::string m_name;
};
