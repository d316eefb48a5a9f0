#pragma once

#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A window drawn whole into a back buffer of its client size, then
		// copied to the screen, so it never flickers.
		class CCustomDrawn : public virtual CWindow
		{
		public:
			~CCustomDrawn() override;

		protected:
			// Registers the class on first use, with no background brush: the
			// window paints all of its client area itself.
			static void RegisterCustomDrawnClass(const wchar_t* className);

			virtual void Paint(HDC deviceContext) = 0;

			long OnSize(unsigned int type, unsigned int width, unsigned int height) override;
			long OnPaint() override;
			long OnEraseBkgnd() override;

		private:
			void DeleteBackBuffer();

			HDC m_memDc = nullptr;
			HBITMAP m_memBitmap = nullptr;
			HGDIOBJ m_oldBitmap = nullptr;
		};
	}
}
