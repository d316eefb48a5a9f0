#pragma once

#include <memory>
#include "framework/win32/MDIClient.h"
#include "framework/win32/Window.h"

namespace Framework
{
	namespace Win32
	{
		// A frame window with an MDI client; messages that reach the end of
		// dispatch get the frame's default processing.
		class CMDIFrame : public CWindow
		{
		public:
			CMDIFrame() = default;
			~CMDIFrame() override;

			// Called by the derived frame once its window exists.
			void CreateClient();
			CMDIClient* GetClient() const;

		protected:
			LRESULT OnDefaultMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

			std::unique_ptr<CMDIClient> m_mdiClient;
		};
	}
}
