#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the user typed into an address or value prompt, read as hexadecimal.
// Only a whole answer counts: 1 to 8 digits, an optional "0x" in front and
// spaces around; anything else (empty, "12zz", nine digits) is no value, so
// a mistyped answer is refused rather than half-used.
std::optional<uint32_t> ParseHexAnswer(const std::wstring& text);
