#pragma once

#include <map>
#include <string>
#include "framework/Stream.h"
#include "framework/ZipFile.h"
#include "framework/state/StructFile.h"

// Named records as an XML member:
// <StructCollection><Struct Name="..."><Field Name="..." Value="..." />...
class CStructCollectionStateFile : public CZipFile
{
public:
	typedef std::map<std::string, CStructFile> StructMap;
	typedef StructMap::const_iterator StructIterator;

	explicit CStructCollectionStateFile(const char* name);
	// Reads a member; a document the XML parser rejects throws "Invalid
	// struct collection." instead of reading as empty.
	explicit CStructCollectionStateFile(Framework::CStream& stream);

	void InsertStruct(const char* name, const CStructFile& structFile);

	// The records in name order.
	StructIterator GetStructBegin() const;
	StructIterator GetStructEnd() const;

	void Write(Framework::CStream& stream) override;
	void Read(Framework::CStream& stream);

private:
	StructMap m_structs;
};
