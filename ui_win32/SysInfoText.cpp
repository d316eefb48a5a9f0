/*
 * Turns raw processor registers, time-stamp counts and system totals into display text, keeping no
 * state between calls.
 */
#include "ui_win32/SysInfoText.h"
#include <cwchar>
#include "framework/StringConversion.h"

namespace
{
	// The index is the bit number in EDX; a null entry is skipped even when its bit is set.
	const char* const FEATURE_NAMES[32] = {
	    "FPU",  "VME",  "DE",   "PSE", "TSC",  "MSR", "PAE",   "MCE", "CX8",   "APIC",  nullptr,
	    "SEP",  "MTRR", "PGE",  "MCA", "CMOV", "PAT", "PSE36", "PSN", "CLFL",  nullptr, "DTES",
	    "ACPI", "MMX",  "FXSR", "SSE", "SSE2", "SS",  "HTT",   "TM",  "IA-64", "PBE",
	};

	// Appends the low byte first, the order in which CPUID packs its text: 0x756E6547 gives
	// "Genu".
	void AppendRegister(std::string& text, uint32_t value)
	{
		for(int i = 0; i < 4; i++)
		{
			text += static_cast<char>((value >> (i * 8)) & 0xFF);
		}
	}
}

std::vector<std::string> CSysInfoText::GetFeatureNames(uint32_t edx)
{
	std::vector<std::string> names;
	for(unsigned int bit = 0; bit < 32; bit++)
	{
		if((edx & (1U << bit)) && FEATURE_NAMES[bit])
		{
			names.push_back(FEATURE_NAMES[bit]);
		}
	}
	return names;
}

std::string CSysInfoText::FormatVendor(uint32_t ebx, uint32_t edx, uint32_t ecx)
{
	std::string vendor;
	AppendRegister(vendor, ebx);
	AppendRegister(vendor, edx);
	AppendRegister(vendor, ecx);
	return vendor;
}

std::wstring CSysInfoText::FormatProcessorText(const std::string& vendor, uint64_t startCount, uint64_t endCount)
{
	// Scales the measured cycles to one second: 750,000,000 cycles in 250 ms make 3,000,000,000,
	// shown as 3000 MHz. The division to whole megahertz drops the remainder.
	const uint64_t cyclesPerSecond = (endCount - startCount) * 1000 / MEASURE_WINDOW_MS;
	const int megahertz = static_cast<int>(cyclesPerSecond / 1000000);
	wchar_t text[MAX_PROCESSOR_TEXT + 1] = {};
	// The size given counts the terminator, hence the one extra element.
	swprintf(text, MAX_PROCESSOR_TEXT + 1, L"%ls @ ~%i MHz", Framework::MultiByteToWide(vendor).c_str(), megahertz);
	return text;
}

std::wstring CSysInfoText::FormatProcessCount(uint32_t count)
{
	return std::to_wstring(count) + L" processes running.";
}

std::wstring CSysInfoText::FormatThreadCount(uint32_t count)
{
	return std::to_wstring(count) + L" threads running.";
}
