#pragma once

#include <cstdint>
#include <map>
#include <string>
#include "framework/xml/Node.h"
#include "framework/state/RegisterStateFile.h"

// A record of named fields, stored as "Field" elements under a node.
class CStructFile
{
public:
	typedef CRegisterStateFile::REGISTER REGISTER;
	typedef std::map<std::string, REGISTER> RegisterList;

	CStructFile() = default;
	virtual ~CStructFile() = default;

	void SetRegister32(const char* name, uint32_t value);
	// 0 when the field is missing.
	uint32_t GetRegister32(const char* name) const;

	// Fields without Name or Value are skipped; false when a value doesn't
	// parse, and then nothing is changed.
	bool Read(const Framework::Xml::CNode* node);
	void Write(Framework::Xml::CNode* node) const;

private:
	RegisterList m_registers;
};
