/*
 * Holds a member's own copy of its name for the archive's headers.
 */
#include "framework/ZipFile.h"

CZipFile::CZipFile(const char* name)
    : m_name(name)
{
}

const char* CZipFile::GetName() const
{
	return m_name.c_str();
}
