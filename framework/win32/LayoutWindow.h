/*
 * Declares the layout object that stands for a single window, with factories for the common ways
 * of stretching.
 */
#pragma once

#include <memory>
#include "framework/LayoutObject.h"
#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// Places one window (a control, usually) in a layout. The layout
		// object owns the window object and deletes it.
		class CLayoutWindow : public CLayoutObject
		{
		public:
			// Takes ownership of the window, which must come from new and belong to no other
			// layout object.
			CLayoutWindow(int preferredWidth, int preferredHeight, unsigned int horizontalStretch,
			              unsigned int verticalStretch, CWindow* window, bool noCopyBits);

			static std::shared_ptr<CLayoutWindow> CreateFixed(int width, int height, CWindow* window);
			static std::shared_ptr<CLayoutWindow> CreateHorizontallyStretched(int width, int height, CWindow* window);
			static std::shared_ptr<CLayoutWindow> CreateCustom(int width, int height, unsigned int horizontalStretch,
			                                                   unsigned int verticalStretch, CWindow* window,
			                                                   bool noCopyBits);

			int GetPreferredWidth() override;
			int GetPreferredHeight() override;
			// Uses the rectangle last set on the base, so SetRect comes first.
			void ApplyGeometry() override;

			// The pointer is lent and lasts as long as this object.
			CWindow* GetWindow() const;

		private:
			std::unique_ptr<CWindow> m_window;
			int m_preferredWidth = 0;
			int m_preferredHeight = 0;
			// When true, a move discards the old pixels instead of copying them.
			bool m_noCopyBits = false;
		};
	}
}
