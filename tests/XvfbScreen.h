#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/TestSupport.h"

namespace TestSupport
{
	// The X screen as Xvfb keeps it in its frame-buffer file (an XWD image:
	// 25 big-endian header words, the window name, the colour map, then the
	// pixels), which holds what reached the screen. scripts/with-wine.sh
	// names its folder in TARVEX_XVFB_FBDIR; Wine reaches it through drive Z:.
	class CXvfbScreen
	{
	public:
		static bool IsAvailable()
		{
			return getenv("TARVEX_XVFB_FBDIR") != nullptr;
		}

		// Takes the whole screen as it is now; false when it can't be read.
		bool Read()
		{
			const char* folder = getenv("TARVEX_XVFB_FBDIR");
			if(folder == nullptr)
			{
				return false;
			}
			std::string file = TestSupport::ReadFile(std::string("Z:") + folder + "/Xvfb_screen0");
			if(file.size() < 100)
			{
				return false;
			}
			const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
			auto field = [&](size_t index)
			{
				const uint8_t* word = bytes + index * 4;
				return static_cast<uint32_t>(word[0] << 24 | word[1] << 16 | word[2] << 8 | word[3]);
			};
			const uint32_t headerSize = field(0);
			const uint32_t width = field(4);
			const uint32_t height = field(5);
			const uint32_t byteOrder = field(7);
			const uint32_t bitsPerPixel = field(11);
			const uint32_t bytesPerLine = field(12);
			const uint32_t colours = field(19);
			const size_t start = headerSize + static_cast<size_t>(colours) * 12;
			if(bitsPerPixel != 32 || bytesPerLine < width * 4 ||
			   start + static_cast<size_t>(bytesPerLine) * height > file.size())
			{
				return false;
			}
			m_width = width;
			m_height = height;
			m_pixels.resize(static_cast<size_t>(width) * height);
			for(uint32_t y = 0; y < height; y++)
			{
				for(uint32_t x = 0; x < width; x++)
				{
					const uint8_t* pixel = bytes + start + static_cast<size_t>(y) * bytesPerLine + x * 4;
					const uint32_t value = (byteOrder == 0)
					                           ? (pixel[0] | pixel[1] << 8 | pixel[2] << 16 | pixel[3] << 24)
					                           : (pixel[3] | pixel[2] << 8 | pixel[1] << 16 | pixel[0] << 24);
					m_pixels[static_cast<size_t>(y) * width + x] = value & 0xFFFFFF;
				}
			}
			return true;
		}

		uint32_t GetWidth() const
		{
			return m_width;
		}

		uint32_t GetHeight() const
		{
			return m_height;
		}

		// The pixel at screen position (x, y) as 0xRRGGBB, or ~0 outside.
		uint32_t At(int x, int y) const
		{
			if(x < 0 || y < 0 || static_cast<uint32_t>(x) >= m_width || static_cast<uint32_t>(y) >= m_height)
			{
				return ~0U;
			}
			return m_pixels[static_cast<size_t>(y) * m_width + x];
		}

		// One pixel of the screen as it is now, or ~0 when it can't be read.
		static uint32_t GetPixel(int x, int y)
		{
			CXvfbScreen screen;
			return screen.Read() ? screen.At(x, y) : ~0U;
		}

	private:
		uint32_t m_width = 0;
		uint32_t m_height = 0;
		std::vector<uint32_t> m_pixels;
	};
}
