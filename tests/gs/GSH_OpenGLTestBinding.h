#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "gs/GSH_OpenGL.h"

namespace TestSupport
{
	// The OpenGL renderer on a window of its own, for tests: GLX natively,
	// WGL on a hidden window under Wine. The context lives on the GS thread;
	// pixels are read back from the back buffer, which is never swapped.
	class CGSH_OpenGLTestBinding : public CGSH_OpenGL
	{
	public:
		enum
		{
			WINDOW_WIDTH = 640,
			WINDOW_HEIGHT = 512,
		};

		// The store holds the renderer preferences and outlives the binding.
		explicit CGSH_OpenGLTestBinding(Framework::CConfig& config);
		~CGSH_OpenGLTestBinding() override;

		// Initialize, then wait for it; false when no context could be made.
		bool Start();

		// Runs the call on the GS thread, context current, and waits.
		void RunOnGSThread(const std::function<void()>& call);
		void Sync();
		void Write(const std::vector<RegisterWrite>& writes);
		// Colour and depth cleared.
		void Clear();
		// The pixel at (x, y) from the top-left of the viewport: R in bits 0-7,
		// G 8-15, B 16-23, A 24-31.
		uint32_t ReadPixel(int x, int y);

		// Sends the bytes as IMAGE data and waits until they are applied.
		void SendImage(const void* data, uint32_t size);

		using CGSH_OpenGL::CacheTexture;
		using CGSH_OpenGL::ConvertZ;
		using CGSH_OpenGL::FindCachedTexture;
		using CGSH_OpenGL::FindCachedTextureByChecksum;
		using CGSH_OpenGL::InvalidateTextures;
		using CGSH_OpenGL::LoadTexture;
		using CGSH_OpenGL::m_clut;

		int flipCount = 0;
		int viewportWidth = 0;
		int viewportHeight = 0;

	protected:
		void OnInitialize() override;
		void OnRelease() override;
		void OnFlip() override;
		void SetViewport(int width, int height) override;
		void LoadShaderSource(uint32_t shader, int kind) override;

	private:
		struct PLATFORM;

		bool CreateContext();
		void DestroyContext();

		std::unique_ptr<PLATFORM> m_platform;
		bool m_started = false;
		bool m_contextReady = false;
	};
}
