/*
 * Base order matters: the container fills the buffer that CELF then parses.
 */
#include "framework/ElfFile.h"

CElfFile::CElfFile(Framework::CStream& stream)
    : CElfFileContainer(stream)
    , CELF(GetFileData(), GetFileSize())
{
}
