/*
 * Passes the register size on to the instruction factory base, nothing more.
 */
#include "mips/MIPSArchitecture.h"

CMIPSArchitecture::CMIPSArchitecture(MIPS_REGSIZE regSize)
    : CMIPSInstructionFactory(regSize)
{
}
