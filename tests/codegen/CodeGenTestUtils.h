#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "codegen/CodeBuffer.h"
#include "codegen/CodeGen.h"
#include "framework/MemStream.h"

// A guest context for generated code: 16-byte aligned like the real
// register block, 1 KiB so that offsets of both displacement sizes occur.
struct alignas(16) TestContext
{
	uint32_t words[256];

	TestContext()
	{
		for(uint32_t i = 0; i < 256; i++)
		{
			words[i] = 0xA5A50000 | i;
		}
	}

	uint32_t& At(uint32_t offset)
	{
		return words[offset / 4];
	}
	void SetFloat(uint32_t offset, float value)
	{
		memcpy(&words[offset / 4], &value, 4);
	}
	float GetFloat(uint32_t offset) const
	{
		float value = 0;
		memcpy(&value, &words[offset / 4], 4);
		return value;
	}
};

// Compiles one block into a memory stream and runs it.
class CodeGenHarness
{
public:
	CodeGenHarness()
	{
		gen.Begin(&stream);
	}

	std::vector<uint8_t> Bytes() const
	{
		return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
	}

	void Run(TestContext& context)
	{
		gen.End();
		CCodeBuffer code(stream.GetBuffer(), stream.GetSize());
		code.Run(&context);
	}

	Framework::CMemStream stream;
	CCodeGen gen;
};

inline std::string ErrorText(const std::function<void()>& action)
{
	try
	{
		action();
	}
	catch(const std::runtime_error& error)
	{
		return error.what();
	}
	catch(const std::exception&)
	{
		return "(plain exception)";
	}
	return "(no exception)";
}

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string text;
	for(auto byte : bytes)
	{
		if(!text.empty())
		{
			text += ' ';
		}
		text += digits[byte >> 4];
		text += digits[byte & 0xF];
	}
	return text;
}

inline uint32_t FloatBits(float value)
{
	uint32_t bits = 0;
	memcpy(&bits, &value, 4);
	return bits;
}

inline float BitsFloat(uint32_t bits)
{
	float value = 0;
	memcpy(&value, &bits, 4);
	return value;
}

// Operand kinds for table-driven tests: a value is pushed either as a
// constant (the folding paths) or as a context word (the emitted paths).
enum OperandShape
{
	SHAPE_CONSTANT,
	SHAPE_RELATIVE,
};

inline const char* ShapeName(OperandShape shape)
{
	return shape == SHAPE_CONSTANT ? "constant" : "relative";
}

inline void PushShaped(CCodeGen& gen, TestContext& context, OperandShape shape, uint32_t value, uint32_t offset)
{
	if(shape == SHAPE_CONSTANT)
	{
		gen.PushConstant(value);
	}
	else
	{
		context.At(offset) = value;
		gen.PushRelative(offset);
	}
}
