#pragma once

#include <cstdint>

// Where the disassembly's lines fall: line i starts at y = 1 + i x pitch and
// shows the view address + 4 x i. Addresses wrap modulo 2^32.
class CDisAsmGeometry
{
public:
	// fontHeight: the height of "0" in the view's font; clientHeight: the
	// client area's height in pixels.
	CDisAsmGeometry(int fontHeight, int clientHeight);

	int GetFontHeight() const;
	int GetClientHeight() const;
	// Font height + 3.
	int GetPitch() const;
	// How many lines a page draws: (client height - 2) / pitch + 1, the
	// last one possibly cut off.
	unsigned int GetLineCount() const;
	// The number of lines past the first that count as visible:
	// (client height - 2) / pitch, never negative.
	unsigned int GetVisibleSpan() const;
	int GetLineTop(unsigned int line) const;
	static uint32_t GetLineAddress(uint32_t viewAddress, unsigned int line);
	// view <= address <= view + 4 x span, compared unsigned.
	bool IsAddressVisible(uint32_t viewAddress, uint32_t address) const;
	// The address of the line under a client y (y / pitch, as a click sees it).
	uint32_t GetAddressAt(uint32_t viewAddress, int y) const;

private:
	int m_fontHeight;
	int m_clientHeight;
};
