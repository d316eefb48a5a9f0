#pragma once

#include "ui_win32/debugger/MemoryView.h"

// The hex view over a plain byte buffer that its owner keeps alive.
class CMemoryViewPtr : public CMemoryView
{
public:
	CMemoryViewPtr(HWND parent, const RECT& rect);
	~CMemoryViewPtr() override;

	// Shows size bytes from buffer (null and 0 show nothing), scrolled back
	// to the top, and repaints.
	void SetData(const void* buffer, uint32_t size);

	uint8_t GetByte(uint32_t address) override;

private:
	const uint8_t* m_buffer = nullptr;
};
