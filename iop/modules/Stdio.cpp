/*
 * Builds printf text on the host from a format and values in guest memory. PrintFormatted takes
 * the format address and then the values from one iterator, so the order of its GetNext calls must
 * follow the guest's argument order. It is static and is given RAM as a parameter, so other
 * modules can format without a CStdio object. The guest's v0 is not set by printf.
 */
#include "iop/modules/Stdio.h"
#include <algorithm>
#include <cstdio>
#include "iop/bios/IopRam.h"
#include "iop/modules/ArgumentIterator.h"

using namespace Iop;

namespace
{
	// Nothing the guest could keep is longer than its RAM: a hostile
	// precision or format stops growing there.
	const size_t MAX_OUTPUT = IopRam::SIZE;

	// Reads leading digits only: "8l" gives 8 and an empty text gives 0. Testing the limit after
	// each digit stops a long number before it can wrap.
	uint32_t ParsePrecision(const std::string& text)
	{
		uint32_t value = 0;
		for(char character : text)
		{
			if(character < '0' || character > '9')
			{
				break;
			}
			value = value * 10 + static_cast<uint32_t>(character - '0');
			if(value > MAX_OUTPUT)
			{
				return MAX_OUTPUT;
			}
		}
		return value;
	}

	// Pads with zeros on the left: "42" at width 5 becomes "00042". The inner min keeps the
	// subtraction from wrapping when output is already past the limit.
	void AppendPadded(std::string& output, const std::string& digits, size_t width)
	{
		if(digits.size() < width)
		{
			output.append(std::min(width - digits.size(), MAX_OUTPUT - std::min(MAX_OUTPUT, output.size())), '0');
		}
		output += digits;
	}
}

CStdio::CStdio(uint8_t* ram)
    : m_ram(ram)
{
}

std::string CStdio::GetId() const
{
	return "stdio";
}

std::string CStdio::GetFunctionName(unsigned int functionId) const
{
	switch(functionId)
	{
	case FUNCTION_PRINTF:
		return "printf";
	default:
		return CModule::GetFunctionName(functionId);
	}
}

void CStdio::Invoke(CMIPSCpu& cpu, unsigned int functionId)
{
	switch(functionId)
	{
	case FUNCTION_PRINTF:
	{
		CArgumentIterator arguments(cpu);
		WriteConsole(PrintFormatted(m_ram, arguments));
		break;
	}
	default:
		break;
	}
}

std::string CStdio::PrintFormatted(uint8_t* ram, CArgumentIterator& arguments)
{
	std::string format = IopRam::ReadString(ram, arguments.GetNext());
	std::string output;
	size_t position = 0;
	while(position < format.size() && output.size() < MAX_OUTPUT)
	{
		char character = format[position++];
		if(character != '%')
		{
			output += character;
			continue;
		}
		bool inPrecision = false;
		std::string precisionText;
		// The scan looks for a conversion until the format ends.
		while(position < format.size())
		{
			char conversion = format[position++];
			if(conversion == 'd')
			{
				output += std::to_string(static_cast<int32_t>(arguments.GetNext()));
				break;
			}
			else if(conversion == 'u')
			{
				AppendPadded(output, std::to_string(arguments.GetNext()), ParsePrecision(precisionText));
				break;
			}
			else if(conversion == 'x')
			{
				char digits[16];
				snprintf(digits, sizeof(digits), "%X", arguments.GetNext());
				// Digits count only after a '.': for 0x1F, "%.8x" gives "0000001F" but "%08x"
				// gives "1F".
				size_t width = inPrecision ? std::min<uint32_t>(ParsePrecision(precisionText), 8) : 0;
				AppendPadded(output, digits, width);
				break;
			}
			else if(conversion == 's')
			{
				output += IopRam::ReadString(ram, arguments.GetNext());
				break;
			}
			else if(conversion == '.')
			{
				inPrecision = true;
			}
			else if(inPrecision)
			{
				precisionText += conversion;
			}
		}
	}
	// The loop tests the length only between conversions, so the last one may have overshot.
	if(output.size() > MAX_OUTPUT)
	{
		output.resize(MAX_OUTPUT);
	}
	return output;
}

void CStdio::WriteConsole(const std::string& text)
{
	fwrite(text.data(), 1, text.size(), stdout);
	fflush(stdout);
}
