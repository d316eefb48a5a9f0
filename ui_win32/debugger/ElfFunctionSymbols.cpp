/*
 * Walks the symbol table's 16-byte entries and collects address and name for those of function
 * type. Both the symbol and string ranges are cut to the image before the loop, which then needs
 * only the resulting byte counts as bounds. A table without functions gives an empty list,
 * distinct from no value.
 */
#include "ui_win32/debugger/ElfFunctionSymbols.h"
#include <algorithm>
#include <cstring>
#include "framework/ELF.h"

namespace
{
	enum : uint32_t
	{
		SYMBOL_SIZE = 16,
		SYMBOL_NAME = 0,
		SYMBOL_VALUE = 4,
		SYMBOL_INFO = 12,
		STT_FUNC = 2,
	};

	// The top byte is widened to unsigned before its shift; as an int, 0x80 << 24 would reach the
	// sign bit.
	uint32_t ReadWord(const uint8_t* bytes)
	{
		return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
	}

	// The part of [offset, offset + size) that lies inside the image.
	uint32_t ClampToImage(uint32_t offset, uint32_t size, uint32_t imageSize)
	{
		if(offset >= imageSize)
		{
			return 0;
		}
		return std::min(size, imageSize - offset);
	}
}

std::optional<CElfFunctionSymbols::SymbolList> CElfFunctionSymbols::Read(const CELF& elf)
{
	const ELFSECTIONHEADER* symbolTable = elf.FindSection(".symtab");
	if(!symbolTable)
	{
		return std::nullopt;
	}
	const ELFSECTIONHEADER* stringTable = elf.GetSection(symbolTable->sh_link);
	if(!stringTable)
	{
		return std::nullopt;
	}

	const uint8_t* image = elf.GetImage();
	const uint32_t imageSize = elf.GetImageSize();
	const uint32_t symbolBytes = ClampToImage(symbolTable->sh_offset, symbolTable->sh_size, imageSize);
	const uint32_t stringBytes = ClampToImage(stringTable->sh_offset, stringTable->sh_size, imageSize);
	// An empty range keeps the pointer at the image's start rather than forming one from an offset
	// outside it.
	const uint8_t* symbols = image + (symbolBytes ? symbolTable->sh_offset : 0);
	const char* strings = reinterpret_cast<const char*>(image) + (stringBytes ? stringTable->sh_offset : 0);

	SymbolList result;
	const uint32_t count = symbolBytes / SYMBOL_SIZE;
	for(uint32_t index = 0; index < count; index++)
	{
		const uint8_t* entry = symbols + index * SYMBOL_SIZE;
		// The low four bits hold the type, the high four the binding: 0x12 passes, 0x11 doesn't.
		if((entry[SYMBOL_INFO] & 0x0F) != STT_FUNC)
		{
			continue;
		}
		const uint32_t nameOffset = ReadWord(entry + SYMBOL_NAME);
		std::string name;
		if(nameOffset < stringBytes)
		{
			const char* begin = strings + nameOffset;
			// The search is bounded, so an unterminated name ends with the table.
			const void* terminator = std::memchr(begin, 0, stringBytes - nameOffset);
			const size_t length = terminator ? static_cast<const char*>(terminator) - begin : stringBytes - nameOffset;
			name.assign(begin, length);
		}
		result.push_back({ReadWord(entry + SYMBOL_VALUE), std::move(name)});
	}
	return result;
}
