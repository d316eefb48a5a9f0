/*
 * Passes the register size on to the instruction factory base, nothing more.
 */
#include "mips/MIPSCoprocessor.h"

CMIPSCoprocessor::CMIPSCoprocessor(MIPS_REGSIZE regSize)
    : CMIPSInstructionFactory(regSize)
{
}
