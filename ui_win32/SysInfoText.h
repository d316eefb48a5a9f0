#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The texts of the System Information window, made from the numbers the
// processor and the system give.
class CSysInfoText
{
public:
	enum
	{
		// The time-stamp counter is read across this many milliseconds.
		MEASURE_WINDOW_MS = 250,
		MAX_PROCESSOR_TEXT = 255,
	};

	// The names of the set bits of CPUID leaf 1's EDX, in bit order; bits 10
	// and 20 are reserved and never named.
	static std::vector<std::string> GetFeatureNames(uint32_t edx);
	// The 12 characters of CPUID leaf 0, in register order EBX, EDX, ECX.
	static std::string FormatVendor(uint32_t ebx, uint32_t edx, uint32_t ecx);
	// "%s @ ~%i MHz" from two time-stamp counts taken a measuring window apart.
	static std::wstring FormatProcessorText(const std::string& vendor, uint64_t startCount, uint64_t endCount);
	static std::wstring FormatProcessCount(uint32_t count);
	static std::wstring FormatThreadCount(uint32_t count);
};
