/*
 * Checks the machine code that CX86Assembler emits by comparing it, as hex text, with expected
 * byte sequences. A harness gives the assembler callbacks over a byte vector, so a test can emit
 * instructions, resolve labels and read the result back. The first tests cover the choice of
 * immediate and displacement size, label patching, label numbering and the refusal of some byte
 * registers. A shared table of emitter calls then feeds two tests: one compares the bytes row by
 * row, the other, outside Windows, lets objdump decode the whole run and compares its text with
 * the table.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "CodeGenTestUtils.h"
#include "codegen/X86Assembler.h"

namespace
{
	typedef CX86Assembler X86;

	// An assembler writing into a plain byte vector.
	class AssemblerHarness
	{
	public:
		// The three callbacks append a byte, overwrite a byte already written, and report the
		// current position. They capture this, so a copied harness would still write into the
		// vector of the original. Patching goes through at(), so a position past the end throws
		// std::out_of_range, which ErrorText reports as "(plain exception)" and not as an
		// assembler message.
		AssemblerHarness()
		    : assembler([this](uint8_t value) { bytes.push_back(value); },
		                [this](uint32_t position, uint8_t value) { bytes.at(position) = value; },
		                [this]() { return static_cast<uint32_t>(bytes.size()); })
		{
		}

		std::vector<uint8_t> bytes;
		CX86Assembler assembler;
	};

	const X86::CAddress EAX_RM = X86::MakeRegisterAddress(X86::rAX);
	// The two EBP operands differ in displacement size: 0x10 fits a signed byte and 0x200 needs
	// four bytes, so rows using them exercise both forms.
	const X86::CAddress EBP_10 = X86::MakeIndRegOffAddress(X86::rBP, 0x10);
	const X86::CAddress EBP_200 = X86::MakeIndRegOffAddress(X86::rBP, 0x200);
	const X86::CAddress XMM3_RM = X86::MakeXmmRegisterAddress(X86::xMM3);
}

// Opcode 83 carries one immediate byte that the processor sign-extends, while 81 carries four. The
// short form is therefore right just for -128 to 127 taken as signed values.
TEST(X86AssemblerTest, ImmediateSizes)
{
	struct Case
	{
		uint32_t imm;
		std::string bytes;
	};
	// The rows sit on both sides of each limit. 128 must not become 83 C0 80, because the byte 80
	// would be read back as -128; that encoding belongs to the third row.
	const Case cases[] = {
	    {127, "83 C0 7F"},
	    {128, "81 C0 80 00 00 00"},
	    {static_cast<uint32_t>(-128), "83 C0 80"},
	    {static_cast<uint32_t>(-129), "81 C0 7F FF FF FF"},
	    {0, "83 C0 00"},
	};
	for(const auto& testCase : cases)
	{
		AssemblerHarness harness;
		harness.assembler.AddRmImm(EAX_RM, testCase.imm);
		EXPECT_EQ(testCase.bytes, Hex(harness.bytes)) << testCase.imm;
	}
}

// The same load into EAX is written with different address operands, so that the bytes after 8B
// show how the ModRM byte, the optional SIB byte and the displacement are chosen.
TEST(X86AssemblerTest, DisplacementForms)
{
	struct Case
	{
		X86::CAddress address;
		std::string bytes;
	};
	// EBP with offset 0 still needs a displacement byte, since mod 00 with rm 101 means an
	// absolute address. With ESP as base, rm 100 announces a SIB byte: in 44 24 08 the 24 says
	// base ESP and no index. In 04 04 the second 04 says index EAX, base ESP, scale 1. A register
	// operand uses mod 11, so EDI gives C7.
	const Case cases[] = {
	    {X86::MakeIndRegOffAddress(X86::rBP, 0), "8B 45 00"},
	    {X86::MakeIndRegOffAddress(X86::rBP, 0x7F), "8B 45 7F"},
	    {X86::MakeIndRegOffAddress(X86::rBP, 0x80), "8B 85 80 00 00 00"},
	    {X86::MakeIndRegOffAddress(X86::rBP, static_cast<uint32_t>(-4)), "8B 45 FC"},
	    {X86::MakeIndRegOffAddress(X86::rSP, 8), "8B 44 24 08"},
	    {X86::MakeIndRegOffAddress(X86::rSP, 0x100), "8B 84 24 00 01 00 00"},
	    {X86::MakeBaseIndexScaleAddress(X86::rSP, X86::rAX, 0), "8B 04 04"},
	    {X86::MakeRegisterAddress(X86::rDI), "8B C7"},
	};
	for(const auto& testCase : cases)
	{
		AssemblerHarness harness;
		harness.assembler.WriteOpRegRm(X86::rAX, testCase.address, 0x8B);
		EXPECT_EQ(testCase.bytes, Hex(harness.bytes));
	}
}

// Short jumps are emitted with a zero displacement byte that ResolveLabelReferences fills in
// later. The displacement counts from the end of the two-byte jump. Each block has its own
// harness, so positions start at 0.
TEST(X86AssemblerTest, LabelResolution)
{
	{
		// A JE to a label 127 bytes past the end of the jump.
		AssemblerHarness harness;
		auto label = harness.assembler.CreateLabel();
		harness.assembler.JeLabel(label);
		// The label lands at 2 + 127 = 129, and 129 - 2 = 127 is the largest forward distance a
		// signed byte can hold.
		for(int i = 0; i < 127; i++)
		{
			harness.assembler.WriteByte(0x90);
		}
		harness.assembler.BindLabel(label);
		harness.assembler.ResolveLabelReferences();
		EXPECT_EQ(0x74, harness.bytes[0]);
		EXPECT_EQ(0x7F, harness.bytes[1]);
	}
	{
		AssemblerHarness harness;
		auto label = harness.assembler.CreateLabel();
		harness.assembler.JeLabel(label);
		// One byte more makes the distance 128, which as a signed byte would turn into a jump
		// backwards. Resolution has to throw and leave the placeholder at 00.
		for(int i = 0; i < 128; i++)
		{
			harness.assembler.WriteByte(0x90);
		}
		harness.assembler.BindLabel(label);
		EXPECT_EQ("Label reference too small.", ErrorText([&] { harness.assembler.ResolveLabelReferences(); }));
		EXPECT_EQ(0x00, harness.bytes[1]);
	}
	{
		// Backwards to the jump's own first byte, and a second reference to the same label.
		AssemblerHarness harness;
		auto label = harness.assembler.CreateLabel();
		harness.assembler.BindLabel(label);
		// The label is at 0. The JMP ends at 2, giving -2 or FE; the JNE ends at 4, giving -4 or
		// FC. One label can serve several references.
		harness.assembler.JmpLabel(label);
		harness.assembler.JneLabel(label);
		harness.assembler.ResolveLabelReferences();
		EXPECT_EQ("EB FE 75 FC", Hex(harness.bytes));
	}
	{
		AssemblerHarness harness;
		auto label = harness.assembler.CreateLabel();
		harness.assembler.JbLabel(label);
		// A reference to a label that was created but not bound has no target, so resolving must
		// fail.
		EXPECT_EQ("Invalid label.", ErrorText([&] { harness.assembler.ResolveLabelReferences(); }));
	}
	{
		// Resolving chosen labels leaves the references to the others
		// pending, and refuses a chosen label that is not bound.
		AssemblerHarness harness;
		auto outer = harness.assembler.CreateLabel();
		auto inner = harness.assembler.CreateLabel();
		auto unbound = harness.assembler.CreateLabel();
		harness.assembler.JneLabel(outer);
		harness.assembler.JaLabel(inner);
		harness.assembler.WriteByte(0x90);
		harness.assembler.BindLabel(inner);
		harness.assembler.JaeLabel(unbound);
		// Although inner is bound and listed first, its byte is still 00 after the failure. The
		// chosen labels must thus be checked before the first patch is made, or a failed call
		// would leave the code half resolved.
		EXPECT_EQ("Invalid label.", ErrorText([&] { harness.assembler.ResolveLabelReferences({inner, unbound}); }));
		EXPECT_EQ("75 00 77 00 90 73 00", Hex(harness.bytes));
		// Inner is bound at 5 and the JA ends at 4, so its displacement becomes 1. The JNE to
		// outer and the JAE to unbound keep their placeholders and stay pending.
		harness.assembler.ResolveLabelReferences({inner});
		EXPECT_EQ("75 00 77 01 90 73 00", Hex(harness.bytes));
		harness.assembler.BindLabel(outer);
		harness.assembler.BindLabel(unbound);
		// Both remaining labels are bound at 7. The JNE ends at 2 and gets 5; the JAE ends at 7
		// and gets 0, the same value as its placeholder. The JA patched earlier must not change.
		harness.assembler.ResolveLabelReferences();
		EXPECT_EQ("75 05 77 01 90 73 00", Hex(harness.bytes));
	}
}

// Numbers keep rising across a resolve, so a label held from before it can't be confused with one
// created afterwards.
TEST(X86AssemblerTest, LabelNumbersStartAtOneAndAreNotReused)
{
	AssemblerHarness harness;
	EXPECT_EQ(1u, harness.assembler.CreateLabel());
	EXPECT_EQ(2u, harness.assembler.CreateLabel());
	harness.assembler.ResolveLabelReferences();
	EXPECT_EQ(3u, harness.assembler.CreateLabel());

	// A copy has its own counter.
	CX86Assembler copy(harness.assembler);
	// The copy was made after three labels, so both assemblers continue with 4. Drawing a label
	// from the copy must not advance the original.
	EXPECT_EQ(4u, copy.CreateLabel());
	EXPECT_EQ(4u, harness.assembler.CreateLabel());
}

// In 32-bit code a byte operand with register number 4 to 7 means AH, CH, DH or BH. ESI and EDI
// have no byte form, and encoding their numbers would silently touch another register.
TEST(X86AssemblerTest, ByteRegistersAreRefusedAboveEbx)
{
	EXPECT_EQ("Unsupported byte register index.", ErrorText([] { X86::MakeByteRegisterAddress(X86::rSI); }));
	AssemblerHarness harness;
	// The register operand is checked as well as the address operand. The comparison with "84 CB"
	// below also proves that the refused call left no byte behind.
	EXPECT_EQ("Unsupported byte register index.",
	          ErrorText([&] { harness.assembler.TestRm8Reg8(X86::MakeByteRegisterAddress(X86::rBX), X86::rDI); }));
	harness.assembler.TestRm8Reg8(X86::MakeByteRegisterAddress(X86::rBX), X86::rCX);
	EXPECT_EQ("84 CB", Hex(harness.bytes));
}

namespace
{
	// One table row: the call to make, the bytes it must produce, and the instruction those bytes
	// must decode to. The text keeps the expected bytes honest, since a wrong byte string could
	// otherwise agree with a wrong emitter.
	struct Encoding
	{
		std::function<void(CX86Assembler&)> emit;
		std::string bytes;
		std::string text; // as objdump -Mintel prints it
	};

	// Builds the table shared by both encoding tests. A new emitter needs just one row here to be
	// covered by both.
	std::vector<Encoding> Encodings()
	{
		// Turns a member function pointer and an address into a row's emit function, with XMM1 as
		// the destination. The inner lambda captures by value because both parameters are gone by
		// the time the row is run.
		auto xmmRm = [](void (X86::*emitter)(X86::XMMREGISTER, const X86::CAddress&), X86::CAddress address)
		{ return [=](CX86Assembler& assembler) { (assembler.*emitter)(X86::xMM1, address); }; };
		// Several rows share an opcode and differ in the reg field of the ModRM byte: after 83, D0
		// holds 2 for ADC, D8 holds 3 for SBB and E8 holds 5 for SUB. TEST has no sign-extended
		// byte form, so even an immediate of 1 takes four bytes. The CMPSS predicate 6 appears in
		// objdump's text as the mnemonic cmpnless.
		return {
		    {[](X86& a) { a.AdcRegRm(X86::rAX, EBP_10); }, "13 45 10", "adc eax,DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.AdcRmImm(EAX_RM, 1); }, "83 D0 01", "adc eax,0x1"},
		    {[](X86& a) { a.AddRegRm(X86::rCX, EBP_200); }, "03 8D 00 02 00 00", "add ecx,DWORD PTR [ebp+0x200]"},
		    {[](X86& a) { a.AddRmImm(EBP_10, 0x1000); }, "81 45 10 00 10 00 00", "add DWORD PTR [ebp+0x10],0x1000"},
		    {[](X86& a) { a.AndRegRm(X86::rDX, EAX_RM); }, "23 D0", "and edx,eax"},
		    {[](X86& a) { a.AndRmImm(EAX_RM, 0xFF); }, "81 E0 FF 00 00 00", "and eax,0xff"},
		    {[](X86& a) { a.CmpRegRm(X86::rBX, EBP_10); }, "3B 5D 10", "cmp ebx,DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.CmpRmImm(EBP_10, static_cast<uint32_t>(-1)); }, "83 7D 10 FF",
		     "cmp DWORD PTR [ebp+0x10],0xffffffff"},
		    {[](X86& a) { a.OrRegRm(X86::rSI, EAX_RM); }, "0B F0", "or esi,eax"},
		    {[](X86& a) { a.OrRmImm(EAX_RM, 2); }, "83 C8 02", "or eax,0x2"},
		    {[](X86& a) { a.SbbRegRm(X86::rDI, EBP_10); }, "1B 7D 10", "sbb edi,DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.SbbRmImm(EAX_RM, 3); }, "83 D8 03", "sbb eax,0x3"},
		    {[](X86& a) { a.SubRegRm(X86::rAX, EBP_10); }, "2B 45 10", "sub eax,DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.SubRmImm(EAX_RM, 4); }, "83 E8 04", "sub eax,0x4"},
		    {[](X86& a) { a.XorRegRm(X86::rAX, EAX_RM); }, "33 C0", "xor eax,eax"},
		    {[](X86& a) { a.XorRmImm(EAX_RM, 0x80000000); }, "81 F0 00 00 00 80", "xor eax,0x80000000"},
		    {[](X86& a) { a.Cdq(); }, "99", "cdq"},
		    {[](X86& a) { a.DivRm(EBP_10); }, "F7 75 10", "div DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.IdivRm(EAX_RM); }, "F7 F8", "idiv eax"},
		    {[](X86& a) { a.ImulRm(EBP_10); }, "F7 6D 10", "imul DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.MulRm(X86::MakeRegisterAddress(X86::rDX)); }, "F7 E2", "mul edx"},
		    {[](X86& a) { a.TestRmImm(EAX_RM, 0x10000000); }, "F7 C0 00 00 00 10", "test eax,0x10000000"},
		    {[](X86& a) { a.TestRmImm(EBP_10, 1); }, "F7 45 10 01 00 00 00", "test DWORD PTR [ebp+0x10],0x1"},
		    {[](X86& a) { a.MovRegImm(X86::rDI, 0x12345678); }, "BF 78 56 34 12", "mov edi,0x12345678"},
		    {[](X86& a) { a.MovzxRegRm8(X86::rSI, X86::MakeByteRegisterAddress(X86::rBX)); }, "0F B6 F3",
		     "movzx esi,bl"},
		    {[](X86& a) { a.PushReg(X86::rSI); }, "56", "push esi"},
		    {[](X86& a) { a.SetbRm8(X86::MakeByteRegisterAddress(X86::rCX)); }, "0F 92 C1", "setb cl"},
		    {[](X86& a) { a.SeteRm8(X86::MakeByteRegisterAddress(X86::rDX)); }, "0F 94 C2", "sete dl"},
		    {[](X86& a) { a.SetlRm8(X86::MakeByteRegisterAddress(X86::rAX)); }, "0F 9C C0", "setl al"},
		    {[](X86& a) { a.ShlRmImm8(EAX_RM, 5); }, "C1 E0 05", "shl eax,0x5"},
		    {[](X86& a) { a.ShldRmRegImm8(X86::MakeRegisterAddress(X86::rDX), X86::rAX, 7); }, "0F A4 C2 07",
		     "shld edx,eax,0x7"},
		    {[](X86& a) { a.WriteOp80DigitRmImm8(X86::MakeByteRegisterAddress(X86::rCX), 4, 0x3F); }, "80 E1 3F",
		     "and cl,0x3f"},
		    {xmmRm(&X86::AddssXmmRm, EBP_10), "F3 0F 58 4D 10", "addss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::SubssXmmRm, XMM3_RM), "F3 0F 5C CB", "subss xmm1,xmm3"},
		    {xmmRm(&X86::MaxssXmmRm, EBP_10), "F3 0F 5F 4D 10", "maxss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::MinssXmmRm, EBP_10), "F3 0F 5D 4D 10", "minss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::MulssXmmRm, EBP_10), "F3 0F 59 4D 10", "mulss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::DivssXmmRm, EBP_10), "F3 0F 5E 4D 10", "divss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::RcpssXmmRm, EBP_10), "F3 0F 53 4D 10", "rcpss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::RsqrtssXmmRm, EBP_10), "F3 0F 52 4D 10", "rsqrtss xmm1,DWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::SqrtssXmmRm, XMM3_RM), "F3 0F 51 CB", "sqrtss xmm1,xmm3"},
		    {[](X86& a) { a.CmpssXmmRmImm8(X86::xMM2, EBP_10, 6); }, "F3 0F C2 55 10 06",
		     "cmpnless xmm2,DWORD PTR [ebp+0x10]"},
		    {[](X86& a) { a.MovdquRmXmm(EBP_200, X86::xMM7); }, "F3 0F 7F BD 00 02 00 00",
		     "movdqu XMMWORD PTR [ebp+0x200],xmm7"},
		    {[](X86& a) { a.MovapsRmXmm(EBP_10, X86::xMM0); }, "0F 29 45 10", "movaps XMMWORD PTR [ebp+0x10],xmm0"},
		    {xmmRm(&X86::PaddwXmmRm, EBP_10), "66 0F FD 4D 10", "paddw xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PandXmmRm, XMM3_RM), "66 0F DB CB", "pand xmm1,xmm3"},
		    {xmmRm(&X86::PcmpeqdXmmRm, XMM3_RM), "66 0F 76 CB", "pcmpeqd xmm1,xmm3"},
		    {xmmRm(&X86::PcmpgtwXmmRm, EBP_10), "66 0F 65 4D 10", "pcmpgtw xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PmaxswXmmRm, EBP_10), "66 0F EE 4D 10", "pmaxsw xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PminswXmmRm, EBP_10), "66 0F EA 4D 10", "pminsw xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PorXmmRm, EBP_10), "66 0F EB 4D 10", "por xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PsubbXmmRm, EBP_10), "66 0F F8 4D 10", "psubb xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PsubdXmmRm, EBP_10), "66 0F FA 4D 10", "psubd xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PunpcklbwXmmRm, EBP_10), "66 0F 60 4D 10", "punpcklbw xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PunpcklwdXmmRm, EBP_10), "66 0F 61 4D 10", "punpcklwd xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PunpckldqXmmRm, EBP_10), "66 0F 62 4D 10", "punpckldq xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PunpckhbwXmmRm, EBP_10), "66 0F 68 4D 10", "punpckhbw xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PunpckhdqXmmRm, EBP_10), "66 0F 6A 4D 10", "punpckhdq xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::PxorXmmRm, XMM3_RM), "66 0F EF CB", "pxor xmm1,xmm3"},
		    {[](X86& a) { a.PsllwXmmImm8(X86::xMM4, 3); }, "66 0F 71 F4 03", "psllw xmm4,0x3"},
		    {[](X86& a) { a.PslldXmmImm8(X86::xMM4, 31); }, "66 0F 72 F4 1F", "pslld xmm4,0x1f"},
		    {[](X86& a) { a.PsrawXmmImm8(X86::xMM4, 2); }, "66 0F 71 E4 02", "psraw xmm4,0x2"},
		    {[](X86& a) { a.PsradXmmImm8(X86::xMM4, 16); }, "66 0F 72 E4 10", "psrad xmm4,0x10"},
		    {[](X86& a) { a.PsrlwXmmImm8(X86::xMM4, 8); }, "66 0F 71 D4 08", "psrlw xmm4,0x8"},
		    {[](X86& a) { a.PsrldXmmImm8(X86::xMM4, 1); }, "66 0F 72 D4 01", "psrld xmm4,0x1"},
		    {xmmRm(&X86::AddpsXmmRm, EBP_10), "0F 58 4D 10", "addps xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::DivpsXmmRm, EBP_10), "0F 5E 4D 10", "divps xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::Cvtdq2psXmmRm, EBP_10), "0F 5B 4D 10", "cvtdq2ps xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::Cvttps2dqXmmRm, EBP_10), "F3 0F 5B 4D 10", "cvttps2dq xmm1,XMMWORD PTR [ebp+0x10]"},
		    {xmmRm(&X86::MaxpsXmmRm, XMM3_RM), "0F 5F CB", "maxps xmm1,xmm3"},
		    {xmmRm(&X86::MinpsXmmRm, XMM3_RM), "0F 5D CB", "minps xmm1,xmm3"},
		    {xmmRm(&X86::MulpsXmmRm, XMM3_RM), "0F 59 CB", "mulps xmm1,xmm3"},
		    {xmmRm(&X86::SubpsXmmRm, XMM3_RM), "0F 5C CB", "subps xmm1,xmm3"},
		};
	}
}

// A fresh harness for each row keeps one wrong encoding from disturbing the comparison of the
// others, and the instruction text names the row that failed.
TEST(X86AssemblerTest, EmitterEncodings)
{
	for(const auto& encoding : Encodings())
	{
		AssemblerHarness harness;
		encoding.emit(harness.assembler);
		EXPECT_EQ(encoding.bytes, Hex(harness.bytes)) << encoding.text;
	}
}

#ifndef _WIN32
// Reads back what binutils makes of a byte sequence, one line per instruction.
std::vector<std::string> Disassemble(const std::vector<uint8_t>& bytes)
{
	// The process id keeps test processes running side by side from overwriting each other's file.
	auto path = std::filesystem::temp_directory_path() / ("tarvex_x86_" + std::to_string(getpid()) + ".bin");
	{
		// The inner scope closes the stream, so the bytes are flushed to disk before objdump opens
		// the file.
		std::ofstream file(path, std::ios::binary);
		file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	}
	// A raw binary has no header to tell the architecture, so it is named here, and -D is needed
	// to decode contents that are not marked as code.
	std::string command = "objdump -D -b binary -mi386 -Mintel " + path.string();
	FILE* pipe = popen(command.c_str(), "r");
	std::vector<std::string> lines;
	char buffer[512];
	// With no pipe, or no output from objdump, the result stays empty and the caller's comparison
	// fails instead of crashing.
	while(pipe != nullptr && fgets(buffer, sizeof(buffer), pipe) != nullptr)
	{
		std::string line(buffer);
		// "   0:\t83 c0 7f             \tadd    eax,0x7f"
		auto firstTab = line.find('\t');
		// An instruction line has two tabs, one before the bytes and one before the text. Headers
		// lack them, as do the continuation lines objdump prints for instructions longer than
		// seven bytes, such as the eight-byte MOVDQU row, so these are skipped. The check on
		// firstTab avoids searching from npos + 1, which wraps to 0.
		auto secondTab = (firstTab == std::string::npos) ? firstTab : line.find('\t', firstTab + 1);
		if(secondTab == std::string::npos)
		{
			continue;
		}
		std::string text = line.substr(secondTab + 1);
		std::string collapsed;
		for(char c : text)
		{
			if(c == '\n')
			{
				break;
			}
			// Runs of blanks shrink to one, because objdump pads mnemonics to a column: "add
			// eax,0x7f" becomes "add eax,0x7f", the form used in the table.
			if(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')
			{
				continue;
			}
			collapsed += c;
		}
		lines.push_back(collapsed);
	}
	if(pipe != nullptr)
	{
		pclose(pipe);
	}
	// Removal comes after pclose, which waits for the command to end, so objdump is done with the
	// file.
	std::filesystem::remove(path);
	return lines;
}

// The rows are emitted back to back into one buffer. An instruction with a missing or extra byte
// would shift the decoding of what follows, so this also checks instruction lengths, and comparing
// whole vectors checks their number and order.
TEST(X86AssemblerTest, EncodingsDisassembleAsIntended)
{
	AssemblerHarness harness;
	std::vector<std::string> expected;
	for(const auto& encoding : Encodings())
	{
		encoding.emit(harness.assembler);
		expected.push_back(encoding.text);
	}
	EXPECT_EQ(expected, Disassemble(harness.bytes));
}
#endif
