/*
 * Keeps registers by name and converts them to and from an XML member. Write turns each map entry
 * into an element through FormatValue, and Read feeds each element's text to ParseValue and adds
 * the result to the map. Words are held least significant first but written most significant
 * first, so both conversions work from the far end. CStructFile uses the same two functions for
 * its fields.
 */
#include "framework/state/RegisterStateFile.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include "framework/xml/Parser.h"
#include "framework/xml/Writer.h"

using namespace Framework;

CRegisterStateFile::CRegisterStateFile(const char* name)
    : CZipFile(name)
{
}

CRegisterStateFile::CRegisterStateFile(CStream& stream)
    : CZipFile("")
{
	Read(stream);
}

void CRegisterStateFile::SetRegister32(const char* name, uint32_t value)
{
	REGISTER reg;
	reg.count = 1;
	reg.words[0] = value;
	// Replaces the whole entry, so a 32-bit value set over a 64-bit one also drops the old upper
	// word.
	m_registers[name] = reg;
}

void CRegisterStateFile::SetRegister64(const char* name, uint64_t value)
{
	REGISTER reg;
	reg.count = 2;
	// 0x1122334455667788 becomes words[0] = 0x55667788 and words[1] = 0x11223344, and is written
	// as "1122334455667788".
	reg.words[0] = static_cast<uint32_t>(value);
	reg.words[1] = static_cast<uint32_t>(value >> 32);
	m_registers[name] = reg;
}

uint32_t CRegisterStateFile::GetRegister32(const char* name) const
{
	auto reg = m_registers.find(name);
	// For a wider register this is its lowest 32 bits.
	return (reg == m_registers.end()) ? 0 : reg->second.words[0];
}

uint64_t CRegisterStateFile::GetRegister64(const char* name) const
{
	auto reg = m_registers.find(name);
	if(reg == m_registers.end())
	{
		return 0;
	}
	// A register set with 32 bits has 0 in words[1], so it reads zero-extended.
	return static_cast<uint64_t>(reg->second.words[0]) | (static_cast<uint64_t>(reg->second.words[1]) << 32);
}

void CRegisterStateFile::Write(CStream& stream)
{
	Xml::CNode root;
	Xml::CNode* registerFile = root.AppendChild(new Xml::CNode("RegisterFile", true));
	for(const auto& reg : m_registers)
	{
		Xml::CNode* node = registerFile->AppendChild(new Xml::CNode("Register", true));
		node->SetAttribute("Name", reg.first.c_str());
		node->SetAttribute("Value", FormatValue(reg.second).c_str());
	}
	Xml::CWriter::WriteTree(stream, &root);
}

void CRegisterStateFile::Read(CStream& stream)
{
	std::unique_ptr<Xml::CNode> document(Xml::CParser::Parse(stream));
	if(!document)
	{
		throw std::runtime_error("Invalid register file.");
	}
	for(Xml::CNode* node : document->FindNodesByPath("RegisterFile/Register"))
	{
		const char* name = node->GetAttribute("Name");
		const char* value = node->GetAttribute("Value");
		if(name == nullptr || value == nullptr)
		{
			continue;
		}
		REGISTER reg;
		// A value that doesn't parse leaves this register as it was and the others are still read,
		// whereas CStructFile::Read rejects its whole record.
		if(ParseValue(value, reg))
		{
			m_registers[name] = reg;
		}
	}
}

std::string CRegisterStateFile::FormatValue(const REGISTER& value)
{
	std::string text;
	// The index is signed so that the loop can end below 0; a count of 0 gives an empty text.
	for(int word = static_cast<int>(value.count) - 1; word >= 0; word--)
	{
		char digits[9];
		snprintf(digits, sizeof(digits), "%08X", value.words[word]);
		text += digits;
	}
	return text;
}

bool CRegisterStateFile::ParseValue(const char* text, REGISTER& value)
{
	value = REGISTER();
	// The text's width isn't kept: a 32-bit register reads back with the same value, but is
	// written with 32 digits from then on.
	value.count = 4;
	size_t remaining = strlen(text);
	// Groups are cut from the end, so a short one holds the top digits: "123456789" gives words[0]
	// = 0x23456789 and words[1] = 1. Digits beyond the last 32 are ignored, and an empty text
	// gives 0.
	for(unsigned int word = 0; word < 4 && remaining != 0; word++)
	{
		size_t groupSize = (remaining < 8) ? remaining : 8;
		remaining -= groupSize;
		uint32_t result = 0;
		for(size_t i = 0; i < groupSize; i++)
		{
			char c = text[remaining + i];
			uint32_t digit = 0;
			if(c >= '0' && c <= '9')
			{
				digit = c - '0';
			}
			else if(c >= 'A' && c <= 'F')
			{
				digit = c - 'A' + 10;
			}
			else if(c >= 'a' && c <= 'f')
			{
				digit = c - 'a' + 10;
			}
			else
			{
				// Words parsed so far stay in value, so callers must discard it on false.
				return false;
			}
			result = (result << 4) | digit;
		}
		value.words[word] = result;
	}
	return true;
}
