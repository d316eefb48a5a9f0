#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include "framework/Config.h"
#include "gs/GSHandler.h"

// The GS drawn with OpenGL 1.x immediate mode: points, lines, triangles,
// strips, fans and sprites under the GS blend, alpha-test, depth-test and fog
// settings, with the projection matched to the display size; textures read
// from local memory (through a CLUT for the indexed formats), kept in a
// 256-entry cache and drawn with a small program for the GS region clamp and
// repeat modes. A binding (WGL in the program, GLX or WGL in the tests)
// supplies the context, the buffer swap and the shader texts. Everything but
// the constructor, LoadSettings and LoadState runs on the GS thread with the
// context current. The preferences come from the store the owner gives, which
// outlives the renderer.
class CGSH_OpenGL : public CGSHandler
{
public:
	explicit CGSH_OpenGL(Framework::CConfig& config);
	~CGSH_OpenGL() override;

	// Reads the four renderer preferences from the store; also run on the
	// user-interface thread after the settings dialog closes.
	void LoadSettings();

	void OnVBlankStart() override;

	// Whether the GL took a 1-5-5-5 texture at initialisation.
	bool HasRgba5551TextureFormat() const;

	// What the renderer found when it set up its GL, recorded on the GS
	// thread: the settings dialog reads this instead of GLEW's pointers,
	// which are the GS thread's. All false before the renderer is up.
	struct EXTENSION_REPORT
	{
		bool hasColorTable;
		bool hasBlendColor;
		bool hasRgba5551;
		bool hasBlendEquation;
		bool hasFogCoord;
	};
	EXTENSION_REPORT GetExtensionReport() const;

	// The store the renderer reads its settings from.
	Framework::CConfig& GetConfig();
	// The settings now in effect.
	bool GetLinesAsQuads() const;
	bool GetForceBilinearTextures() const;
	bool GetForceFlippingVSync() const;

	// The base state, then every cached texture is dropped on the GS thread
	// (posted, not awaited).
	void LoadState(Framework::CZipArchiveReader& archive) override;

	// GS thread: every cached texture is deleted; textures are made again
	// on their next use.
	void FlushTextureCache();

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

	// The texture path, GS thread. LoadTexture gives the GL texture for a
	// context's TEX0, TEX1 and CLAMP (0 when it has none).
	uint32_t LoadTexture(uint64_t tex0, uint64_t tex1, uint64_t clamp);
	void FetchClut256(uint64_t tex0);
	void FetchClut16(uint64_t tex0);
	// The GL name of a cached texture, or 0.
	uint32_t FindCachedTexture(uint64_t tex0);
	uint32_t FindCachedTextureByChecksum(uint64_t tex0, uint32_t checksum);
	void CacheTexture(uint64_t tex0, uint32_t name, uint32_t checksum);
	// Cached textures whose texels or CLUT lie in the byte range become
	// invalid (their GL texture is kept for a checksum hit).
	void InvalidateTextures(uint32_t start, uint32_t size);

	enum
	{
		CVTBUFFERSIZE = 0x400000,
		CLUTENTRYCOUNT = 256,
		TEXTURECACHESIZE = 256,
	};

	// The CLUT buffer: 256 32-bit or 512 16-bit entries.
	union CLUTBUFFER
	{
		uint32_t entries32[CLUTENTRYCOUNT];
		uint16_t entries16[CLUTENTRYCOUNT * 2];
		uint8_t bytes[CLUTENTRYCOUNT * 4];
	};
	CLUTBUFFER m_clut = {};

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
	// Binds the context texture for a textured primitive with its sampling
	// state, and the clamp program when its wrap modes need it.
	void BeginTexturedDraw(bool fogged);
	void EndTexturedDraw();

	// One entry of the texture cache.
	struct CachedTexture
	{
		// Local memory the texels come from.
		uint32_t start = 0;
		uint32_t size = 0;
		uint64_t tex0 = 0;
		// TEXCLUT bits 0-21 (CSM2 CLUTs depend on it).
		uint32_t texClut = 0;
		bool csm2 = false;
		// TEXA where it went into the texels (16-bit colours, PSMCT24).
		uint64_t texA = 0;
		uint32_t name = 0;
		uint32_t checksum = 0;
		bool valid = false;
		// Where an indexed texture's CLUT came from.
		uint32_t clutStart = 0;
		uint32_t clutSize = 0;
		uint32_t clutBufferOffset = 0;
		uint32_t clutBufferSize = 0;
		uint8_t clutBytes[64] = {};
	};
	typedef std::list<CachedTexture> TextureCache;

	// The CLUT of the conversion under way: a range of local memory it was
	// loaded from, or the entries of the CLUT buffer it used as they were.
	struct CLUTSOURCE
	{
		uint32_t start = 0;
		uint32_t size = 0;
		uint32_t bufferOffset = 0;
		uint32_t bufferSize = 0;
		uint8_t bytes[64] = {};
	};

	struct ADDRESSRANGE;

	// The CBP and CPSM bits of TEX0: where a 256-entry CLUT comes from.
	static const uint64_t CLUT256SOURCEMASK = 0x7FFFE000000000ULL;
	void RefreshClutBuffer(uint64_t tex0);
	void ResetClutSource();
	void SetClutSource(const ADDRESSRANGE&);
	void SetClutBufferSource(uint32_t offset, uint32_t size);
	void RecordClutSource(CachedTexture&) const;
	bool ClutMatches(const CachedTexture&) const;
	uint64_t GetTexAKey(uint64_t tex0) const;
	// Converts PSMT8, PSMT4 and PSMT8H texels through their CLUT into the
	// conversion buffer; returns the checksum (0 for none).
	uint32_t ConvertIndexedTexture(uint64_t tex0, uint32_t width, uint32_t height);
	// PSMT4HL and PSMT4HH.
	void ConvertHighNibbleTexture(uint64_t tex0, uint32_t width, uint32_t height);
	template <typename IndexFunction>
	bool ConvertThroughClut(uint64_t tex0, uint32_t width, uint32_t height, uint32_t firstEntry, IndexFunction&& index);
	void UploadTexture(uint64_t tex0, uint32_t width, uint32_t height);
	void UploadPSMCT16(uint64_t tex0, uint32_t width, uint32_t height);
	void SetSamplingState(uint64_t tex0, uint64_t tex1, uint64_t clamp);
	void ApplyTex2(uint32_t context, uint64_t tex2);
	void DeleteClampProgram();
	bool OverlapsDisplayedFrame(uint32_t start, uint32_t size) const;
	void PresentTransferredImage();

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
	// Sampling state of the context texture, applied at every bind.
	int m_texMinFilter = 0;
	int m_texMagFilter = 0;
	int m_texWrapS = 0;
	int m_texWrapT = 0;
	uint32_t m_texFunction = 0;
	bool m_texUsesVertexAlpha = false;
	// The clamp program's settings for the context texture.
	bool m_texUsesClampProgram = false;
	int m_clampMode[2] = {};
	int m_clampMin[2] = {};
	int m_clampMax[2] = {};

	std::unique_ptr<uint8_t[]> m_cvtBuffer;
	TextureCache m_textureCache;
	CLUTSOURCE m_clutSource;
	// The 256-entry CLUT the buffer holds, unless a transfer or a 16-entry
	// load changed it since.
	bool m_clut256Loaded = false;
	uint64_t m_clut256Tex0 = 0;
	uint32_t m_clut256Start = 0;
	uint32_t m_clut256Size = 0;
	// False until the GL state is set up: a binding whose context failed
	// leaves the renderer without GL calls.
	bool m_glReady = false;

	int m_displayWidth = -1;
	int m_displayHeight = -1;

	bool m_hasBlendColor = false;
	bool m_hasBlendEquation = false;
	bool m_hasFogCoord = false;
	bool m_hasShaders = false;
	uint32_t m_clampProgram = 0;
	uint32_t m_clampVertexShader = 0;
	uint32_t m_clampFragmentShader = 0;
	struct CLAMPUNIFORMS
	{
		int clamp = -1;
		int minimum = -1;
		int maximum = -1;
		int size = -1;
		int texFunction = -1;
		int vertexAlpha = -1;
		int fog = -1;
	};
	CLAMPUNIFORMS m_clampUniforms;

	Framework::CConfig& m_config;

	// Written on the user-interface thread, read on the GS thread.
	std::atomic<bool> m_linesAsQuads{false};
	std::atomic<bool> m_forceBilinearTextures{false};
	std::atomic<bool> m_forceFlippingVSync{false};
	std::atomic<bool> m_fixSmallZValues{false};
	std::atomic<bool> m_hasRgba5551{false};
	// Whether GLEW loaded the EXT entry points, for the report.
	std::atomic<bool> m_colorTableLoaded{false};
	std::atomic<bool> m_blendColorLoaded{false};
	std::atomic<bool> m_blendEquationLoaded{false};
	std::atomic<bool> m_fogCoordLoaded{false};
};
