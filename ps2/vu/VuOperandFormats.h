/*
 * Declares the functions that print operand lists for VU instructions. They share one signature,
 * so their addresses can go straight into instruction tables such as g_entries in MA_VU_Upper.cpp;
 * the implementations use only word, text and size.
 */
#pragma once

#include <cstdint>
#include "mips/MIPSInstructionInfo.h"

class CMIPSCpu;

// Operand texts of the disassembly that the macro mode and the micro mode's
// upper and lower instructions write alike.
namespace VuOperandFormats
{
	// Three-operand form whose last source is a single component, picked by the low two bits of
	// the word.
	void Operands_FdFsFtBc(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                       unsigned int size);
	void Operands_FdFsFt(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                     unsigned int size);
	void Operands_FdFsQ(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                    unsigned int size);
	void Operands_FtFs(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                   unsigned int size);
	// Prints no mask, as the text always names x, y and z of fs and w of ft.
	void Operands_Clip(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                   unsigned int size);
	void Operands_AccFsFtBc(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                        unsigned int size);
	void Operands_AccFsFt(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                      unsigned int size);
	// Each source is one component, chosen by its own two-bit field.
	void Operands_QFsfFtf(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                      unsigned int size);
	void Operands_FtDestR(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                      unsigned int size);
	void Operands_RFsf(const MIPSINSTRINFO* info, CMIPSCpu* context, uint32_t address, uint32_t word, char* text,
	                   unsigned int size);
}
