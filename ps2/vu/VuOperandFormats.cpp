/*
 * Writes the operand part of the disassembly for VU instructions. Each function takes register
 * numbers, masks and component letters from the instruction word alone and prints them through
 * FormatText, which cuts the text to size and writes nothing when size is 0.
 */
#include "ps2/vu/VuOperandFormats.h"
#include "mips/MIPSCpu.h"
#include "ps2/vu/MA_VU.h"
#include "ps2/vu/VuInstructionFields.h"

using namespace VuInstructionFields;

void VuOperandFormats::Operands_FdFsFtBc(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                         unsigned int size)
{
	const char* dest = CMA_VU::DestSuffix(Dest(word));
	// The last source gets one component letter in place of the mask: with ft 2 and bc 0 it prints
	// as VF2 and the letter of component 0.
	FormatText(text, size, "VF%i%s, VF%i%s, VF%i%c", Fd(word), dest, Fs(word), dest, Ft(word),
	           CMA_VU::ComponentLetter(Bc(word)));
}

void VuOperandFormats::Operands_FdFsFt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                       unsigned int size)
{
	const char* dest = CMA_VU::DestSuffix(Dest(word));
	FormatText(text, size, "VF%i%s, VF%i%s, VF%i%s", Fd(word), dest, Fs(word), dest, Ft(word), dest);
}

void VuOperandFormats::Operands_FdFsQ(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                      unsigned int size)
{
	const char* dest = CMA_VU::DestSuffix(Dest(word));
	FormatText(text, size, "VF%i%s, VF%i%s, Q", Fd(word), dest, Fs(word), dest);
}

// The destination comes from the ft field, bits 16 to 20, not from fd.
void VuOperandFormats::Operands_FtFs(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                     unsigned int size)
{
	const char* dest = CMA_VU::DestSuffix(Dest(word));
	FormatText(text, size, "VF%i%s, VF%i%s", Ft(word), dest, Fs(word), dest);
}

// The components are fixed in the text, so the dest bits are not read.
void VuOperandFormats::Operands_Clip(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                     unsigned int size)
{
	FormatText(text, size, "VF%ixyz, VF%iw", Fs(word), Ft(word));
}

// ACC takes the place of fd but still carries the mask suffix, since only selected components are
// written.
void VuOperandFormats::Operands_AccFsFtBc(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                          unsigned int size)
{
	const char* dest = CMA_VU::DestSuffix(Dest(word));
	FormatText(text, size, "ACC%s, VF%i%s, VF%i%c", dest, Fs(word), dest, Ft(word), CMA_VU::ComponentLetter(Bc(word)));
}

void VuOperandFormats::Operands_AccFsFt(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                        unsigned int size)
{
	const char* dest = CMA_VU::DestSuffix(Dest(word));
	FormatText(text, size, "ACC%s, VF%i%s, VF%i%s", dest, Fs(word), dest, Ft(word), dest);
}

// The fsf field (bits 21 and 22) and ftf (bits 23 and 24) occupy the place of the dest mask. Mask
// bits 0110 therefore mean fsf 2 and ftf 1: z of fs and y of ft.
void VuOperandFormats::Operands_QFsfFtf(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                        unsigned int size)
{
	FormatText(text, size, "Q, VF%i%c, VF%i%c", Fs(word), CMA_VU::ComponentLetter(Fsf(word)), Ft(word),
	           CMA_VU::ComponentLetter(Ftf(word)));
}

void VuOperandFormats::Operands_FtDestR(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                        unsigned int size)
{
	FormatText(text, size, "VF%i%s, R", Ft(word), CMA_VU::DestSuffix(Dest(word)));
}

// R takes a single component, so the letter comes from fsf instead of a mask.
void VuOperandFormats::Operands_RFsf(const MIPSINSTRINFO*, CMIPSCpu*, uint32_t, uint32_t word, char* text,
                                     unsigned int size)
{
	FormatText(text, size, "R, VF%i%c", Fs(word), CMA_VU::ComponentLetter(Fsf(word)));
}
