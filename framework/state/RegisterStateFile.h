#pragma once

#include <cstdint>
#include <map>
#include <string>
#include "framework/Stream.h"
#include "framework/ZipFile.h"
#include "framework/xml/Node.h"

// Named registers of up to 128 bits as an XML member:
// <RegisterFile><Register Name="..." Value="..." /></RegisterFile>, values
// as 8 upper-case hexadecimal digits per word, most significant word first.
class CRegisterStateFile : public CZipFile
{
public:
	struct REGISTER
	{
		uint8_t count = 0;
		uint32_t words[4] = {};
	};
	typedef std::map<std::string, REGISTER> RegisterList;

	explicit CRegisterStateFile(const char* name);
	// Reads a member; a document the XML parser rejects throws "Invalid
	// register file." instead of reading as empty.
	explicit CRegisterStateFile(Framework::CStream& stream);

	void SetRegister32(const char* name, uint32_t value);
	void SetRegister64(const char* name, uint64_t value);
	// 0 when the register is missing.
	uint32_t GetRegister32(const char* name) const;
	uint64_t GetRegister64(const char* name) const;

	void Write(Framework::CStream& stream) override;
	void Read(Framework::CStream& stream);

	// The value text: words count-1 down to 0, 8 digits each.
	static std::string FormatValue(const REGISTER& value);
	// Up to four words, taken 8 digits at a time from the end of the text;
	// false when a group isn't hexadecimal.
	static bool ParseValue(const char* text, REGISTER& value);

private:
	RegisterList m_registers;
};
