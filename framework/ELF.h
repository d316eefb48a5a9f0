#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ELF32 records as they lie in the file (little-endian).
#pragma pack(push, 1)
struct ELFHEADER
{
	uint8_t e_ident[16];
	uint16_t e_type;
	uint16_t e_machine;
	uint32_t e_version;
	uint32_t e_entry;
	uint32_t e_phoff;
	uint32_t e_shoff;
	uint32_t e_flags;
	uint16_t e_ehsize;
	uint16_t e_phentsize;
	uint16_t e_phnum;
	uint16_t e_shentsize;
	uint16_t e_shnum;
	uint16_t e_shstrndx;
};

struct ELFSECTIONHEADER
{
	uint32_t sh_name;
	uint32_t sh_type;
	uint32_t sh_flags;
	uint32_t sh_addr;
	uint32_t sh_offset;
	uint32_t sh_size;
	uint32_t sh_link;
	uint32_t sh_info;
	uint32_t sh_addralign;
	uint32_t sh_entsize;
};

struct ELFPROGRAMHEADER
{
	uint32_t p_type;
	uint32_t p_offset;
	uint32_t p_vaddr;
	uint32_t p_paddr;
	uint32_t p_filesz;
	uint32_t p_memsz;
	uint32_t p_flags;
	uint32_t p_align;
};
#pragma pack(pop)

static_assert(sizeof(ELFHEADER) == 52);
static_assert(offsetof(ELFHEADER, e_type) == 16);
static_assert(offsetof(ELFHEADER, e_machine) == 18);
static_assert(offsetof(ELFHEADER, e_entry) == 24);
static_assert(offsetof(ELFHEADER, e_phoff) == 28);
static_assert(offsetof(ELFHEADER, e_shoff) == 32);
static_assert(offsetof(ELFHEADER, e_phnum) == 44);
static_assert(offsetof(ELFHEADER, e_shnum) == 48);
static_assert(offsetof(ELFHEADER, e_shstrndx) == 50);
static_assert(sizeof(ELFSECTIONHEADER) == 40);
static_assert(offsetof(ELFSECTIONHEADER, sh_offset) == 16);
static_assert(sizeof(ELFPROGRAMHEADER) == 32);
static_assert(offsetof(ELFPROGRAMHEADER, p_filesz) == 16);

// Reads the headers of an ELF32 little-endian image held in memory (not
// owned). Every table and name is checked against the image size, so a
// damaged file is refused instead of read beyond its end. Machine and file
// type are the users' business.
class CELF
{
public:
	enum
	{
		ET_REL = 1,
		ET_EXEC = 2,
		EM_MIPS = 8,
	};

	// Throws std::runtime_error.
	CELF(const uint8_t* image, uint32_t size);
	virtual ~CELF() = default;

	CELF(const CELF&) = delete;
	CELF& operator=(const CELF&) = delete;

	const ELFHEADER& GetHeader() const;
	// Null for an index not below e_phnum (e_shnum).
	const ELFPROGRAMHEADER* GetProgram(unsigned int index) const;
	const ELFSECTIONHEADER* GetSection(unsigned int index) const;

	// The first section of that name (case-sensitive), or null; null also
	// when the file has no usable section-name table.
	const ELFSECTIONHEADER* FindSection(const char* name) const;
	// The bytes of ".symtab" inside the image, or null when it is missing
	// or doesn't lie inside the image.
	const uint8_t* GetSymbolTable() const;

	const uint8_t* GetImage() const;
	uint32_t GetImageSize() const;

private:
	bool ContainsRange(uint32_t offset, uint32_t size) const;

	ELFHEADER m_header;
	const uint8_t* m_image;
	uint32_t m_imageSize;
	std::vector<ELFSECTIONHEADER> m_sections;
	std::vector<ELFPROGRAMHEADER> m_programs;
};
