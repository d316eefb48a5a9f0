#pragma once

#include "framework/Stream.h"
#include "framework/ELF.h"
#include "framework/ElfFileContainer.h"

// An ELF read whole from a stream into a buffer of its own.
class CElfFile : public CElfFileContainer, public CELF
{
public:
	// The stream must be at its start.
	explicit CElfFile(Framework::CStream& stream);
};
