/*
 * Keeps records by name and converts them to and from an XML member. This class handles the Struct
 * elements and their names, while each CStructFile reads and writes the fields beneath its own
 * element.
 */
#include "framework/state/StructCollectionStateFile.h"
#include <memory>
#include <stdexcept>
#include "framework/xml/Parser.h"
#include "framework/xml/Writer.h"

using namespace Framework;

CStructCollectionStateFile::CStructCollectionStateFile(const char* name)
    : CZipFile(name)
{
}

CStructCollectionStateFile::CStructCollectionStateFile(CStream& stream)
    : CZipFile("")
{
	Read(stream);
}

void CStructCollectionStateFile::InsertStruct(const char* name, const CStructFile& structFile)
{
	// Stores a copy, so later changes to the argument don't show here; a record of the same name
	// is replaced.
	m_structs[name] = structFile;
}

CStructCollectionStateFile::StructIterator CStructCollectionStateFile::GetStructBegin() const
{
	// The iterators point into this object's map and must not be used after it is gone.
	return m_structs.begin();
}

CStructCollectionStateFile::StructIterator CStructCollectionStateFile::GetStructEnd() const
{
	return m_structs.end();
}

void CStructCollectionStateFile::Write(CStream& stream)
{
	Xml::CNode root;
	Xml::CNode* collection = root.AppendChild(new Xml::CNode("StructCollection", true));
	for(const auto& structFile : m_structs)
	{
		Xml::CNode* node = collection->AppendChild(new Xml::CNode("Struct", true));
		node->SetAttribute("Name", structFile.first.c_str());
		structFile.second.Write(node);
	}
	Xml::CWriter::WriteTree(stream, &root);
}

void CStructCollectionStateFile::Read(CStream& stream)
{
	std::unique_ptr<Xml::CNode> document(Xml::CParser::Parse(stream));
	if(!document)
	{
		throw std::runtime_error("Invalid struct collection.");
	}
	for(Xml::CNode* node : document->FindNodesByPath("StructCollection/Struct"))
	{
		const char* name = node->GetAttribute("Name");
		if(name == nullptr)
		{
			continue;
		}
		// Starts empty for each element, so fields of one record can't leak into the next. A
		// record with a bad value is left out and the rest are still read.
		CStructFile structFile;
		if(structFile.Read(node))
		{
			m_structs[name] = structFile;
		}
	}
}
