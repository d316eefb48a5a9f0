#pragma once

#include <windows.h>

namespace Framework
{
	namespace Win32
	{
		// A RECT value (left, top, right, bottom) that converts to the Win32
		// structure where a call wants one.
		class CRect
		{
		public:
			CRect(int left, int top, int right, int bottom);
			CRect(const RECT& rect);
			virtual ~CRect() = default;

			int Left() const;
			int Top() const;
			int Right() const;
			int Bottom() const;
			int Width() const;
			int Height() const;

			operator const RECT&() const;
			operator RECT*();

		private:
			RECT m_rect;
		};
	}
}
