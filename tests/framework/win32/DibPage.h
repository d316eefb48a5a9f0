#pragma once

#include <windows.h>
#include <cstdint>

namespace TestSupport
{
	// A top-down 32-bit DIB and a memory context on it, for painting into
	// and reading back exactly.
	class CDibPage
	{
	public:
		CDibPage(int width, int height)
		    : m_width(width)
		{
			BITMAPINFO info = {};
			info.bmiHeader.biSize = sizeof(info.bmiHeader);
			info.bmiHeader.biWidth = width;
			info.bmiHeader.biHeight = -height;
			info.bmiHeader.biPlanes = 1;
			info.bmiHeader.biBitCount = 32;
			info.bmiHeader.biCompression = BI_RGB;
			m_dc = CreateCompatibleDC(nullptr);
			m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
			m_old = SelectObject(m_dc, m_bitmap);
		}
		~CDibPage()
		{
			SelectObject(m_dc, m_old);
			DeleteObject(m_bitmap);
			DeleteDC(m_dc);
		}
		CDibPage(const CDibPage&) = delete;
		CDibPage& operator=(const CDibPage&) = delete;

		HDC Dc() const
		{
			return m_dc;
		}
		// The pixels row by row as 0x00RRGGBB, once the painting is done.
		const uint32_t* Bits() const
		{
			GdiFlush();
			return m_bits;
		}
		COLORREF Pixel(int x, int y) const
		{
			const uint32_t value = Bits()[y * m_width + x];
			return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
		}

	private:
		int m_width;
		HDC m_dc = nullptr;
		HBITMAP m_bitmap = nullptr;
		HGDIOBJ m_old = nullptr;
		uint32_t* m_bits = nullptr;
	};
}
