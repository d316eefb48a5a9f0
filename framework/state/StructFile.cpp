/*
 * Holds one record's named values and converts them to and from Field elements, in the value
 * format of CRegisterStateFile.
 */
#include "framework/state/StructFile.h"
#include "framework/xml/FilteringNodeIterator.h"

using namespace Framework;

void CStructFile::SetRegister32(const char* name, uint32_t value)
{
	REGISTER reg;
	reg.count = 1;
	reg.words[0] = value;
	m_registers[name] = reg;
}

uint32_t CStructFile::GetRegister32(const char* name) const
{
	auto reg = m_registers.find(name);
	return (reg == m_registers.end()) ? 0 : reg->second.words[0];
}

bool CStructFile::Read(const Xml::CNode* node)
{
	// Collected in a copy, which replaces the member only after the last field has parsed. It
	// starts from the current fields, so those the node doesn't mention are kept.
	RegisterList registers = m_registers;
	for(Xml::CFilteringNodeIterator field(node, "Field"); !field.IsEnd(); ++field)
	{
		const char* name = (*field)->GetAttribute("Name");
		const char* value = (*field)->GetAttribute("Value");
		if(name == nullptr || value == nullptr)
		{
			continue;
		}
		REGISTER reg;
		if(!CRegisterStateFile::ParseValue(value, reg))
		{
			return false;
		}
		// If a name occurs twice, the later field wins.
		registers[name] = reg;
	}
	m_registers = std::move(registers);
	return true;
}

void CStructFile::Write(Xml::CNode* node) const
{
	for(const auto& reg : m_registers)
	{
		Xml::CNode* field = node->AppendChild(new Xml::CNode("Field", true));
		field->SetAttribute("Name", reg.first.c_str());
		field->SetAttribute("Value", CRegisterStateFile::FormatValue(reg.second).c_str());
	}
}
