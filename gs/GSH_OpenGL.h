#pragma once

#include <atomic>
#include <cstdint>
#include "gs/GSHandler.h"

// The GS drawn with OpenGL 1.x immediate mode: points, lines, triangles,
// strips, fans and sprites under the GS blend, alpha-test, depth-test and fog
// settings, with the projection matched to the display size. A binding
// (WGL in the program, GLX or WGL in the tests) supplies the context, the
// buffer swap and the shader texts. Everything but the constructor and
// LoadSettings runs on the GS thread with the context current.
class CGSH_OpenGL : public CGSHandler
{
public:
	CGSH_OpenGL();
	~CGSH_OpenGL() override;

	// Reads the four renderer preferences; also run on the user-interface
	// thread after the settings dialog closes.
	void LoadSettings();

	void OnVBlankStart() override;

	// Whether the GL took a 1-5-5-5 texture at initialisation.
	bool HasRgba5551TextureFormat() const;

	static const char* const PREF_LINEASQUADS;
	static const char* const PREF_FORCEBILINEARTEXTURES;
	static const char* const PREF_FORCEFLIPPINGVSYNC;
	static const char* const PREF_FIXSMALLZVALUES;

protected:
	enum SHADER_KIND
	{
		SHADER_VERTEX = 1,
		SHADER_FRAGMENT = 2,
	};

	void OnImageTransfer(uint32_t address, uint32_t size) override;
	void OnInitialize() override;
	void OnRelease() override;
	void OnFlip() override;
	void OnUpdateViewport() override;
	void ApplyRegisterWrite(uint8_t registerId, uint64_t value) override;

	// Sets the GL viewport; a binding also sizes its window.
	virtual void SetViewport(int width, int height);
	// Gives the shader object of that kind its source text.
	virtual void LoadShaderSource(uint32_t shader, int kind) = 0;

	// Depth in [-1, 1], larger Z nearer.
	double ConvertZ(uint32_t z) const;

private:
	struct VERTEX
	{
		uint16_t x;
		uint16_t y;
		uint32_t z;
		uint8_t r;
		uint8_t g;
		uint8_t b;
		uint8_t a;
		float q;
		uint64_t uv;
		float s;
		float t;
		uint8_t fog;
	};

	void InitializeGLState();
	void KickVertex(uint8_t registerId, uint64_t value);
	void SetDrawContext(uint32_t context);
	void ApplyAlphaBlendState(uint64_t alpha);
	void ApplyPixelTestState(uint64_t test);
	void ApplyFogColor(uint64_t fogColor);
	void BindContextTexture(uint64_t tex0, uint64_t tex1, uint64_t clamp);
	// The texture path plugs in here: the GL texture for a context's
	// settings, 0 to draw untextured.
	uint32_t LoadTexture(uint64_t tex0, uint64_t tex1, uint64_t clamp);

	void DrawPoint();
	void DrawLine();
	void DrawTriangle();
	void DrawSprite();

	float GetX(const VERTEX&) const;
	float GetY(const VERTEX&) const;

	// Slot 1 is index 0: the kicking vertex.
	VERTEX m_vtxBuffer[3] = {};
	uint32_t m_vtxCount = 0;
	uint32_t m_primitiveType = 0;
	uint64_t m_primitiveAttributes = 0;

	float m_primOfsX = 0;
	float m_primOfsY = 0;
	double m_depthScale = 32768.0;
	uint32_t m_texHandle = 0;
	uint32_t m_texWidth = 0;
	uint32_t m_texHeight = 0;

	int m_displayWidth = -1;
	int m_displayHeight = -1;

	bool m_hasBlendColor = false;
	bool m_hasBlendEquation = false;
	bool m_hasFogCoord = false;
	bool m_hasShaders = false;
	uint32_t m_clampProgram = 0;
	uint32_t m_clampVertexShader = 0;
	uint32_t m_clampFragmentShader = 0;

	// Written on the user-interface thread, read on the GS thread.
	std::atomic<bool> m_linesAsQuads{false};
	std::atomic<bool> m_forceBilinearTextures{false};
	std::atomic<bool> m_forceFlippingVSync{false};
	std::atomic<bool> m_fixSmallZValues{false};
	std::atomic<bool> m_hasRgba5551{false};
};
