/*
 * Draws GS primitives with fixed-function OpenGL. Register writes arrive in ApplyRegisterWrite;
 * vertex writes fill a small buffer, and the write that completes a primitive sets the blend,
 * test, depth, texture and offset state from the chosen context's registers, then draws. Textures
 * are converted from GS local memory into one shared conversion buffer, uploaded, and kept in a
 * least-recently-used list that memory writes invalidate. A CLUT buffer is carried from texture to
 * texture, so the order of loads matters. OnInitialize has to run before anything is drawn;
 * OnRelease undoes it.
 */
#include "gs/GSH_OpenGL.h"
#include <GL/glew.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <zlib.h>

const char* const CGSH_OpenGL::PREF_LINEASQUADS = "renderer.opengl.linesasquads";
const char* const CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES = "renderer.opengl.forcebilineartextures";
const char* const CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC = "renderer.opengl.forceflippingvsync";
const char* const CGSH_OpenGL::PREF_FIXSMALLZVALUES = "renderer.opengl.fixsmallzvalues";

namespace
{
	enum PRIMITIVE
	{
		PRIM_POINT = 0,
		PRIM_LINE = 1,
		PRIM_LINESTRIP = 2,
		PRIM_TRIANGLE = 3,
		PRIM_TRIANGLESTRIP = 4,
		PRIM_TRIANGLEFAN = 5,
		PRIM_SPRITE = 6,
		PRIM_INVALID = 7,
	};

	enum PRIM_ATTRIBUTE : uint64_t
	{
		ATTR_IIP = 1 << 3,
		ATTR_TME = 1 << 4,
		ATTR_FGE = 1 << 5,
		ATTR_ABE = 1 << 6,
		ATTR_AA1 = 1 << 7,
		ATTR_FST = 1 << 8,
		ATTR_CTXT = 1 << 9,
	};

	// Bits is at most 31: shifting a 32-bit 1 by 32 is undefined. Field(0xABCD, 8, 4) shifts to
	// 0xAB and keeps 0xB.
	uint32_t Field(uint64_t value, uint32_t shift, uint32_t bits)
	{
		return static_cast<uint32_t>(value >> shift) & ((1U << bits) - 1);
	}

	float FloatFromBits(uint32_t bits)
	{
		float result;
		memcpy(&result, &bits, 4);
		return result;
	}

	// A GS channel where 0x80 means full intensity, on the GL's 0-255 scale.
	uint8_t Double(uint8_t channel)
	{
		// 0x40 becomes 0x80, while 0x80 and above saturate at 0xFF, since doubling 0x80 would
		// overflow the byte to 0.
		return (channel >= 0x80) ? 0xFF : static_cast<uint8_t>(channel * 2);
	}

	bool ReadPreference(Framework::CConfig& config, const char* name)
	{
		auto preference = config.FindBooleanPreference(name);
		return preference ? preference->GetValue() : false;
	}

	const GLenum g_alphaTestFunctions[8] = {
	    GL_NEVER, GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL,
	};

	// Indexed by the 2-bit depth test field of TEST, so the order is the register's. A larger z is
	// nearer, hence the greater-than tests.
	const GLenum g_depthTestFunctions[4] = {
	    GL_NEVER,
	    GL_ALWAYS,
	    GL_GEQUAL,
	    GL_GREATER,
	};
}

namespace
{
	// TEX0 fields.
	uint32_t Tbp(uint64_t tex0)
	{
		return Field(tex0, 0, 14);
	}
	uint32_t Tbw(uint64_t tex0)
	{
		return Field(tex0, 14, 6);
	}
	uint32_t Psm(uint64_t tex0)
	{
		return Field(tex0, 20, 6);
	}
	// At most 1024 texels a side: the GS's own limit, and what the 4 MiB
	// conversion buffer holds at 4 bytes a texel.
	uint32_t TextureWidth(uint64_t tex0)
	{
		// The field is a base-2 logarithm: 8 gives 256 texels, and 11 to 15 are held at 1024.
		return 1U << std::min<uint32_t>(Field(tex0, 26, 4), 10);
	}
	uint32_t TextureHeight(uint64_t tex0)
	{
		return 1U << std::min<uint32_t>(Field(tex0, 30, 4), 10);
	}
	bool Tcc(uint64_t tex0)
	{
		return Field(tex0, 34, 1) != 0;
	}
	uint32_t Tfx(uint64_t tex0)
	{
		return Field(tex0, 35, 2);
	}
	uint32_t Cbp(uint64_t tex0)
	{
		return Field(tex0, 37, 14);
	}
	uint32_t Cpsm(uint64_t tex0)
	{
		return Field(tex0, 51, 4);
	}
	bool Csm2(uint64_t tex0)
	{
		return Field(tex0, 55, 1) != 0;
	}
	uint32_t Csa(uint64_t tex0)
	{
		return Field(tex0, 56, 5);
	}
	uint32_t Cld(uint64_t tex0)
	{
		return Field(tex0, 61, 3);
	}

	// CLD 1 loads; 2 to 5 load too (their CBP0/CBP1 bookkeeping only saves
	// loads of what the buffer already holds).
	bool ClutIsLoaded(uint64_t tex0)
	{
		uint32_t cld = Cld(tex0);
		return cld >= 1 && cld <= 5;
	}

	// A CSM1 CLUT lies in its 16 x 16 rectangle with index bits 3 and 4
	// exchanged.
	uint32_t ClutIndexCsm1(uint32_t x, uint32_t y)
	{
		// The entry at x = 8, y = 0 has index 8, which becomes 16; x = 0, y = 1 has 16, which
		// becomes 8. The other bits pass unchanged.
		uint32_t index = y * 16 + x;
		return (index & ~0x18U) | ((index & 0x08) << 1) | ((index & 0x10) >> 1);
	}

	// The TEXA register unpacked: ta0 and ta1 are the alphas for a clear and a set top bit of a
	// 16-bit texel; aem makes an all-zero texel transparent.
	struct TEXA
	{
		explicit TEXA(uint64_t value)
		    : ta0(Field(value, 0, 8))
		    , aem(Field(value, 15, 1) != 0)
		    , ta1(Field(value, 32, 8))
		{
		}
		uint32_t ta0;
		bool aem;
		uint32_t ta1;
	};

	uint32_t Expand16(uint32_t color)
	{
		// Five bits go to the top of each byte and the low three stay 0, so full intensity 0x1F
		// becomes 0xF8, not 0xFF. Alpha is left at 0.
		return ((color & 0x1F) << 3) | (((color >> 5) & 0x1F) << 11) | (((color >> 10) & 0x1F) << 19);
	}

	// A 16-bit colour as RGBA bytes, its alpha chosen by TEXA.
	uint32_t Expand16(uint32_t color, const TEXA& texA)
	{
		uint32_t rgb = Expand16(color);
		// The answer for 0x0000 with AEM set; 0x8000 is black too, but takes ta1.
		uint32_t alpha = 0;
		if(color & 0x8000)
		{
			alpha = texA.ta1;
		}
		else if(!texA.aem || (color & 0x7FFF) != 0)
		{
			alpha = texA.ta0;
		}
		return rgb | (alpha << 24);
	}

	uint32_t NextPowerOfTwo(uint32_t value)
	{
		uint32_t result = 1;
		while(result < value)
		{
			result <<= 1;
		}
		return result;
	}

	// Byte ranges of local memory, each possibly running past its end and
	// continuing at 0.
	bool RangesOverlap(uint32_t start1, uint32_t size1, uint32_t start2, uint32_t size2)
	{
		if(size1 == 0 || size2 == 0)
		{
			return false;
		}
		const int64_t ramSize = CGSHandler::RAMSIZE;
		int64_t begin1 = start1;
		int64_t end1 = begin1 + size1;
		// The second range is tried one memory size lower, in place, and one higher. A range that
		// starts 256 bytes before the end and is 512 long then meets one at address 0 through the
		// upper shift.
		for(int64_t shift : {-ramSize, static_cast<int64_t>(0), ramSize})
		{
			int64_t begin2 = static_cast<int64_t>(start2) + shift;
			int64_t end2 = begin2 + size2;
			if(begin1 < end2 && begin2 < end1)
			{
				return true;
			}
		}
		return false;
	}

	// Local memory a buffer of that format, base and width uses for its
	// width x height corner: whole pages from the base, as the texel
	// addresses reach them.
	uint32_t GetBufferRangeSize(uint32_t psm, uint32_t bufferWidth, uint32_t width, uint32_t height)
	{
		if(CGsPixelFormats::GetLayout(psm) == nullptr)
		{
			return 0;
		}
		// The last texel's page decides the size, so width and height must be at least 1, or the
		// subtraction would wrap.
		uint32_t x = std::min<uint32_t>(width, CGsPixelFormats::COORDMASK + 1) - 1;
		uint32_t y = std::min<uint32_t>(height, CGsPixelFormats::COORDMASK + 1) - 1;
		uint64_t pages = static_cast<uint64_t>(CGsPixelFormats::GetPageIndex(psm, bufferWidth, x, y)) + 1;
		return static_cast<uint32_t>(std::min<uint64_t>(pages * CGsPixelFormats::PAGESIZE, CGSHandler::RAMSIZE));
	}

	// A GS alpha, where 0x80 is opaque, on the GL's scale. Done here rather
	// than with the GL's pixel-transfer alpha scale, which takes the GL off
	// its fast upload path (some 40 times slower on llvmpipe).
	uint32_t ScaleAlpha(uint32_t texel)
	{
		// 0x40 gives 0x80; 0x80 gives 0x100, held at 0xFF.
		uint32_t alpha = std::min<uint32_t>((texel >> 24) * 2, 0xFF);
		return (texel & 0xFFFFFF) | (alpha << 24);
	}

	void UploadRgba(uint32_t width, uint32_t height, const void* texels)
	{
		// Rows are tightly packed in the conversion buffer. Both settings are GL state that
		// outlives the call, so each upload sets them anew.
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width));
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
		             GL_UNSIGNED_BYTE, texels);
	}
}

CGSH_OpenGL::CGSH_OpenGL(Framework::CConfig& config)
    : m_config(config)
{
	m_config.DeclareBooleanPreference(PREF_LINEASQUADS, false);
	m_config.DeclareBooleanPreference(PREF_FORCEBILINEARTEXTURES, false);
	m_config.DeclareBooleanPreference(PREF_FORCEFLIPPINGVSYNC, false);
	m_config.DeclareBooleanPreference(PREF_FIXSMALLZVALUES, false);
	LoadSettings();
}

CGSH_OpenGL::~CGSH_OpenGL()
{
	// Done here and not left to the base class, whose destructor runs when this class's members
	// and overrides are gone while queued work may still need them.
	StopThread();
}

void CGSH_OpenGL::LoadSettings()
{
	m_linesAsQuads = ReadPreference(m_config, PREF_LINEASQUADS);
	m_forceBilinearTextures = ReadPreference(m_config, PREF_FORCEBILINEARTEXTURES);
	m_forceFlippingVSync = ReadPreference(m_config, PREF_FORCEFLIPPINGVSYNC);
	m_fixSmallZValues = ReadPreference(m_config, PREF_FIXSMALLZVALUES);
}

bool CGSH_OpenGL::HasRgba5551TextureFormat() const
{
	return m_hasRgba5551;
}

CGSH_OpenGL::EXTENSION_REPORT CGSH_OpenGL::GetExtensionReport() const
{
	return EXTENSION_REPORT{m_colorTableLoaded, m_blendColorLoaded, m_hasRgba5551, m_blendEquationLoaded,
	                        m_fogCoordLoaded};
}

Framework::CConfig& CGSH_OpenGL::GetConfig()
{
	return m_config;
}

bool CGSH_OpenGL::GetLinesAsQuads() const
{
	return m_linesAsQuads;
}

bool CGSH_OpenGL::GetForceBilinearTextures() const
{
	return m_forceBilinearTextures;
}

bool CGSH_OpenGL::GetForceFlippingVSync() const
{
	return m_forceFlippingVSync;
}

// Existing GL textures are deleted first, because assigning a new list would lose their names. The
// cache then gets its fixed number of empty entries; later textures reuse them and never add one.
// The display size of -1 matches no real size, so the next OnUpdateViewport sets up the
// projection.
void CGSH_OpenGL::OnInitialize()
{
	// A second initialisation starts from nothing.
	FlushTextureCache();
	InitializeGLState();
	m_vtxCount = 0;
	m_displayWidth = -1;
	m_displayHeight = -1;
	m_textureCache.assign(TEXTURECACHESIZE, CachedTexture());
	m_depthScale = 32768.0;
}

void CGSH_OpenGL::OnRelease()
{
	// Nothing to delete if initialisation never ran or a release already did.
	if(!m_glReady)
	{
		return;
	}
	FlushTextureCache();
	m_textureCache.clear();
	DeleteClampProgram();
	m_glReady = false;
}

void CGSH_OpenGL::OnFlip() {}

void CGSH_OpenGL::OnVBlankStart()
{
	if(m_forceFlippingVSync)
	{
		Flip();
	}
}

void CGSH_OpenGL::InitializeGLState()
{
	// Needs a current GL context; the function pointers and version flags tested below are filled
	// by it.
	glewInit();
	// Presence by version or extension: natively any name resolves.
	m_hasBlendColor = (GLEW_VERSION_1_4 || GLEW_EXT_blend_color) && glBlendColor != nullptr;
	m_hasBlendEquation = (GLEW_VERSION_1_4 || GLEW_EXT_blend_minmax) && glBlendEquation != nullptr;
	m_hasFogCoord = (GLEW_VERSION_1_4 || GLEW_EXT_fog_coord) && glFogCoordf != nullptr;
	m_hasShaders = GLEW_VERSION_2_0 && glCreateProgram != nullptr;
	m_colorTableLoaded = glColorTableEXT != nullptr;
	m_blendColorLoaded = glBlendColorEXT != nullptr;
	m_blendEquationLoaded = glBlendEquationEXT != nullptr;
	m_fogCoordLoaded = glFogCoordfEXT != nullptr;

	glClearColor(0, 0, 0, 0);
	// Depth grows towards the viewer, so the buffer is cleared to its lowest value.
	glClearDepth(0);
	// Texel alphas are scaled as they are converted.
	glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
	glEnable(GL_TEXTURE_2D);
	glFogi(GL_FOG_MODE, GL_LINEAR);
	// Start 0 and end 1 let the fog coordinate serve directly as the amount of fog.
	glFogf(GL_FOG_START, 0);
	glFogf(GL_FOG_END, 1);
	glHint(GL_FOG_HINT, GL_NICEST);
	if(m_hasFogCoord)
	{
		glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FOG_COORDINATE_EXT);
	}

	// Does the GL take 1-5-5-5 textures?
	for(int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++)
	{
	}
	// Older errors have been drained above, so an error read after the upload belongs to the
	// probe. The drain is bounded in case the GL keeps reporting one.
	bool hasRgba5551 = true;
	GLuint probe = 0;
	glGenTextures(1, &probe);
	glBindTexture(GL_TEXTURE_2D, probe);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, 32, 32, 0, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GetRam());
	if(glGetError() == GL_INVALID_ENUM)
	{
		hasRgba5551 = false;
	}
	glBindTexture(GL_TEXTURE_2D, 0);
	glDeleteTextures(1, &probe);
	m_hasRgba5551 = hasRgba5551;

	DeleteClampProgram();
	if(m_hasShaders)
	{
		m_clampProgram = glCreateProgram();
		m_clampVertexShader = glCreateShader(GL_VERTEX_SHADER);
		m_clampFragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
		LoadShaderSource(m_clampVertexShader, SHADER_VERTEX);
		LoadShaderSource(m_clampFragmentShader, SHADER_FRAGMENT);
		glCompileShader(m_clampVertexShader);
		glCompileShader(m_clampFragmentShader);
		glAttachShader(m_clampProgram, m_clampVertexShader);
		glAttachShader(m_clampProgram, m_clampFragmentShader);
		glLinkProgram(m_clampProgram);
		// Only textures in the region modes use the program: a program that
		// failed is dropped and leaves them unclamped rather than undrawn.
		GLint status = 0;
		glGetProgramiv(m_clampProgram, GL_LINK_STATUS, &status);
		if(status == GL_TRUE)
		{
			auto& u = m_clampUniforms;
			u.clamp = glGetUniformLocation(m_clampProgram, "g_nClamp");
			u.minimum = glGetUniformLocation(m_clampProgram, "g_nMin");
			u.maximum = glGetUniformLocation(m_clampProgram, "g_nMax");
			u.size = glGetUniformLocation(m_clampProgram, "g_nSize");
			u.texFunction = glGetUniformLocation(m_clampProgram, "g_nTexFunction");
			u.vertexAlpha = glGetUniformLocation(m_clampProgram, "g_nVertexAlpha");
			u.fog = glGetUniformLocation(m_clampProgram, "g_nFog");
		}
		else
		{
			DeleteClampProgram();
		}
	}

	// Allocated once and shared by all conversions, so its contents are valid only until the next
	// one.
	if(!m_cvtBuffer)
	{
		m_cvtBuffer.reset(new uint8_t[CVTBUFFERSIZE]);
	}
	m_glReady = true;

	SetViewport(512, 384);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	OnFlip();
}

void CGSH_OpenGL::SetViewport(int width, int height)
{
	glViewport(0, 0, width, height);
}

void CGSH_OpenGL::OnUpdateViewport()
{
	uint64_t pmode = m_privRegs.pmode;
	if(pmode == 0 || !m_glReady)
	{
		return;
	}
	uint64_t display = (pmode & 1) ? m_privRegs.display1.load() : m_privRegs.display2.load();
	uint32_t dw = Field(display, 32, 12);
	uint32_t magh = Field(display, 23, 4);
	uint32_t dh = Field(display, 44, 12);
	// For dw 2559 and magh 3: 2560 / 4 = 640 pixels. For dh 447: 448 lines, halved to 224 when
	// interlaced in frame mode.
	int width = static_cast<int>((dw + 1) / (magh + 1));
	int height = static_cast<int>(dh + 1);
	if(m_crtIsInterlaced && m_crtIsFrameMode)
	{
		height /= 2;
	}
	// A degenerate display would make a projection without an extent.
	width = std::max(width, 1);
	height = std::max(height, 1);
	if(width == m_displayWidth && height == m_displayHeight)
	{
		return;
	}
	m_displayWidth = width;
	m_displayHeight = height;

	int windowHeight = 448;
	switch(m_crtMode)
	{
	case 3:
		windowHeight = 512;
		break;
	case 28:
		windowHeight = 480;
		break;
	default:
		break;
	}
	SetViewport(640, windowHeight);

	// x' = 2x / width - 1, y' = 1 - 2y / height, z' = z.
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// Near 1 and far -1 cancel glOrtho's sign change, so the z from ConvertZ passes through
	// unchanged.
	glOrtho(0, width, height, 0, 1, -1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
}

// The base class goes first, because everything below reads the register values from m_registers.
// Skipped frames stop before any GL work, but not before the TEX2 merge.
void CGSH_OpenGL::ApplyRegisterWrite(uint8_t registerId, uint64_t value)
{
	CGSHandler::ApplyRegisterWrite(registerId, value);
	// TEX0 must follow TEX2 in skipped frames too, or the next drawn one
	// would use stale CLUT settings.
	if(registerId == GS_REG_TEX2_1 || registerId == GS_REG_TEX2_2)
	{
		ApplyTex2(registerId - GS_REG_TEX2_1, value);
	}
	if(!IsDrawingEnabled() || !m_glReady)
	{
		return;
	}
	switch(registerId)
	{
	case GS_REG_PRIM:
		// The count is the number of vertices still missing; starting a primitive drops what was
		// gathered for the last one.
		m_primitiveType = static_cast<uint32_t>(value & 7);
		switch(m_primitiveType)
		{
		case PRIM_POINT:
			m_vtxCount = 1;
			break;
		case PRIM_LINE:
		case PRIM_LINESTRIP:
		case PRIM_SPRITE:
			m_vtxCount = 2;
			break;
		case PRIM_TRIANGLE:
		case PRIM_TRIANGLESTRIP:
		case PRIM_TRIANGLEFAN:
			m_vtxCount = 3;
			break;
		default:
			printf("GS: Unhandled primitive type (%i) encountered.\r\n", static_cast<int>(m_primitiveType));
			break;
		}
		break;
	case GS_REG_XYZF2:
	case GS_REG_XYZ2:
	case GS_REG_XYZF3:
	case GS_REG_XYZ3:
		KickVertex(registerId, value);
		break;
	case GS_REG_FOGCOL:
		ApplyFogColor(value);
		break;
	default:
		break;
	}
}

// Slots fill from the highest down: a triangle's first vertex goes to slot 2, the last to slot 0.
// Colour, texture coordinates and, for the forms without their own, fog are taken from the
// registers as they stand at this moment, so they must be written before the position. When the
// last vertex arrives, the context state is set and the primitive drawn.
void CGSH_OpenGL::KickVertex(uint8_t registerId, uint64_t value)
{
	if(m_vtxCount == 0)
	{
		return;
	}
	bool withFog = (registerId == GS_REG_XYZF2) || (registerId == GS_REG_XYZF3);
	VERTEX& vertex = m_vtxBuffer[m_vtxCount - 1];
	vertex.x = static_cast<uint16_t>(value);
	vertex.y = static_cast<uint16_t>(value >> 16);
	if(withFog)
	{
		// With fog, z has only 24 bits and the top byte is the fog; otherwise z takes all 32.
		vertex.z = Field(value, 32, 24);
		vertex.fog = static_cast<uint8_t>(value >> 56);
	}
	else
	{
		vertex.z = static_cast<uint32_t>(value >> 32);
		vertex.fog = static_cast<uint8_t>(m_registers[GS_REG_FOG] >> 56);
	}
	uint64_t rgbaq = m_registers[GS_REG_RGBAQ];
	vertex.r = static_cast<uint8_t>(rgbaq);
	vertex.g = static_cast<uint8_t>(rgbaq >> 8);
	vertex.b = static_cast<uint8_t>(rgbaq >> 16);
	vertex.a = static_cast<uint8_t>(rgbaq >> 24);
	vertex.q = FloatFromBits(static_cast<uint32_t>(rgbaq >> 32));
	vertex.uv = m_registers[GS_REG_UV];
	uint64_t st = m_registers[GS_REG_ST];
	vertex.s = FloatFromBits(static_cast<uint32_t>(st));
	vertex.t = FloatFromBits(static_cast<uint32_t>(st >> 32));

	m_vtxCount--;
	if(m_vtxCount != 0)
	{
		return;
	}

	// PRMODECONT bit 0 chooses whether the attribute bits come from PRIM or from PRMODE; the
	// primitive type itself came from PRIM.
	m_primitiveAttributes =
	    (m_registers[GS_REG_PRMODECONT] & 1) ? m_registers[GS_REG_PRIM] : m_registers[GS_REG_PRMODE];
	SetDrawContext((m_primitiveAttributes & ATTR_CTXT) ? 1 : 0);
	// The XYZ3 and XYZF3 forms complete a primitive without drawing it, yet the vertex queue
	// advances just the same.
	bool draw = (registerId == GS_REG_XYZ2) || (registerId == GS_REG_XYZF2);

	switch(m_primitiveType)
	{
	case PRIM_POINT:
		if(draw)
		{
			DrawPoint();
		}
		m_vtxCount = 1;
		break;
	case PRIM_LINE:
		if(draw)
		{
			DrawLine();
		}
		m_vtxCount = 2;
		break;
	case PRIM_LINESTRIP:
		if(draw)
		{
			DrawLine();
		}
		// The newest vertex becomes the older one of the next segment, so a single kick completes
		// it.
		m_vtxBuffer[1] = m_vtxBuffer[0];
		m_vtxCount = 1;
		break;
	case PRIM_TRIANGLE:
		if(draw)
		{
			DrawTriangle();
		}
		m_vtxCount = 3;
		break;
	case PRIM_TRIANGLESTRIP:
		if(draw)
		{
			DrawTriangle();
		}
		// Slots 2 and 1 take the last two vertices and the next kick fills slot 0. After A, B, C
		// the buffer holds B, C and waits for D.
		m_vtxBuffer[2] = m_vtxBuffer[1];
		m_vtxBuffer[1] = m_vtxBuffer[0];
		m_vtxCount = 1;
		break;
	case PRIM_TRIANGLEFAN:
		if(draw)
		{
			DrawTriangle();
		}
		// Slot 3 keeps the fan's first vertex.
		m_vtxBuffer[1] = m_vtxBuffer[0];
		m_vtxCount = 1;
		break;
	case PRIM_SPRITE:
		if(draw)
		{
			DrawSprite();
		}
		m_vtxCount = 2;
		break;
	default:
		break;
	}
}

// Translates one context's registers into GL state before each primitive. The register numbers of
// the two contexts are adjacent, so adding 0 or 1 selects one.
void CGSH_OpenGL::SetDrawContext(uint32_t context)
{
	// A zero ALPHA is a formula too (the source colour), not "keep the last".
	ApplyAlphaBlendState(m_registers[GS_REG_ALPHA_1 + context]);
	ApplyPixelTestState(m_registers[GS_REG_TEST_1 + context]);

	// Each scale is half the range of its depth format: ConvertZ maps 0 to twice the scale onto -1
	// to 1. Other formats keep the previous scale.
	uint32_t zbufPsm = Field(m_registers[GS_REG_ZBUF_1 + context], 24, 4);
	switch(GetPsmBitsPerPixel(zbufPsm))
	{
	case 16:
		m_depthScale = 32768.0;
		break;
	case 24:
		m_depthScale = 8388608.0;
		break;
	case 32:
		m_depthScale = 2147483647.0;
		break;
	default:
		break;
	}

	// Only primitives that are drawn textured make or bind a texture.
	bool textured =
	    (m_primitiveAttributes & ATTR_TME) && (m_primitiveType >= PRIM_TRIANGLE) && (m_primitiveType <= PRIM_SPRITE);
	if(textured)
	{
		BindContextTexture(m_registers[GS_REG_TEX0_1 + context], m_registers[GS_REG_TEX1_1 + context],
		                   m_registers[GS_REG_CLAMP_1 + context]);
	}
	else
	{
		m_texHandle = 0;
	}

	uint64_t offset = m_registers[GS_REG_XYOFFSET_1 + context];
	// Offsets are fixed point with 4 fractional bits: 0x8000 is 2048.
	m_primOfsX = static_cast<float>(Field(offset, 0, 16)) / 16.0f;
	m_primOfsY = static_cast<float>(Field(offset, 32, 16)) / 16.0f;
	if(m_crtIsInterlaced && m_crtIsFrameMode && (m_privRegs.csr & CSR_FIELD))
	{
		// In the field marked by CSR, the larger offset moves everything up by half a line.
		m_primOfsY += 0.5f;
	}
}

// The GL has no general form of this, so known combinations are matched one by one and, where B is
// the destination, rewritten: (S - D) x A + D equals S x A + D x (1 - A). Order matters: the exact
// FIX 0x80 case of a formula comes before its general one.
void CGSH_OpenGL::ApplyAlphaBlendState(uint64_t alpha)
{
	// ((A - B) × C >> 7) + D; A, B, D: 0 source, 1 destination, 2 zero;
	// C: 0 source alpha, 1 destination alpha, 2 FIX.
	uint32_t a = Field(alpha, 0, 2);
	uint32_t b = Field(alpha, 2, 2);
	uint32_t c = Field(alpha, 4, 2);
	uint32_t d = Field(alpha, 6, 2);
	uint32_t fix = Field(alpha, 32, 8);
	bool reverse = false;
	auto formula = [&](uint32_t fa, uint32_t fb, uint32_t fc, uint32_t fd)
	{ return a == fa && b == fb && c == fc && d == fd; };
	auto setConstantAlpha = [&]()
	{
		if(m_hasBlendColor)
		{
			// FIX 0x80 is 1.0, so 0x40 gives 0.5.
			glBlendColor(0, 0, 0, static_cast<float>(fix) / 128.0f);
			return true;
		}
		return false;
	};

	if(a == b && d != 3)
	{
		// A - B vanishes: D alone.
		static const GLenum sources[3] = {GL_ONE, GL_ZERO, GL_ZERO};
		static const GLenum destinations[3] = {GL_ZERO, GL_ONE, GL_ZERO};
		// D picks the entry: 0 the source, 1 the destination, 2 black.
		glBlendFunc(sources[d], destinations[d]);
	}
	else if(formula(0, 1, 0, 1))
	{
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	}
	else if(formula(0, 2, 2, 1) && fix == 0x80)
	{
		glBlendFunc(GL_ONE, GL_ONE);
	}
	else if(formula(0, 1, 2, 1) && fix == 0x80)
	{
		// (S - D) x 1 + D is just the source.
		glBlendFunc(GL_ONE, GL_ZERO);
	}
	else if(formula(0, 1, 2, 1))
	{
		if(setConstantAlpha())
		{
			glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
		}
	}
	else if(formula(1, 0, 2, 2))
	{
		if(setConstantAlpha())
		{
			glBlendFunc(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
		}
		// A is the destination and B the source, so the subtraction has to run the other way
		// round: D x FIX - S x FIX.
		reverse = true;
	}
	else if(formula(0, 2, 0, 1))
	{
		glBlendFunc(GL_SRC_ALPHA, GL_ONE);
	}
	else if(formula(0, 2, 0, 2))
	{
		glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
	}
	else if(formula(0, 1, 1, 1))
	{
		glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
	}
	else if(formula(0, 2, 1, 1))
	{
		glBlendFunc(GL_DST_ALPHA, GL_ONE);
	}
	else if(formula(1, 2, 0, 2))
	{
		// The destination scaled by the source alpha.
		glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
	}
	else
	{
		printf("GSH_OpenGL: Unknown color blending formula.\r\n");
	}

	if(m_hasBlendEquation)
	{
		// Set every time, or a reversed subtraction would carry over to the next primitive.
		glBlendEquation(reverse ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
	}
}

void CGSH_OpenGL::ApplyPixelTestState(uint64_t test)
{
	if(test & 1)
	{
		// Triangles and sprites reach the GL with their alpha doubled (0x80
		// is 1.0), so their reference is too; points and lines keep theirs.
		bool doubled = (m_primitiveType >= PRIM_TRIANGLE) && (m_primitiveType <= PRIM_SPRITE);
		uint32_t reference = Field(test, 4, 8);
		if(doubled)
		{
			// A reference of 0x80 becomes 0x100 and is held at 0xFF, which is 1.0 after the
			// division, the same as a doubled 0x80 alpha.
			reference = std::min<uint32_t>(reference * 2, 0xFF);
		}
		glEnable(GL_ALPHA_TEST);
		glAlphaFunc(g_alphaTestFunctions[Field(test, 1, 3)], static_cast<float>(reference) / 255.0f);
	}
	else
	{
		glDisable(GL_ALPHA_TEST);
	}

	if(test & (1 << 16))
	{
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(g_depthTestFunctions[Field(test, 17, 2)]);
	}
	else
	{
		glDisable(GL_DEPTH_TEST);
	}
}

void CGSH_OpenGL::ApplyFogColor(uint64_t fogColor)
{
	GLfloat color[4] = {
	    static_cast<float>(Field(fogColor, 0, 8)) / 255.0f,
	    static_cast<float>(Field(fogColor, 8, 8)) / 255.0f,
	    static_cast<float>(Field(fogColor, 16, 8)) / 255.0f,
	    0.0f,
	};
	glFogfv(GL_FOG_COLOR, color);
}

void CGSH_OpenGL::BindContextTexture(uint64_t tex0, uint64_t tex1, uint64_t clamp)
{
	if(tex0 == 0)
	{
		m_texHandle = 0;
		return;
	}
	m_texWidth = TextureWidth(tex0);
	m_texHeight = TextureHeight(tex0);
	m_texHandle = LoadTexture(tex0, tex1, clamp);
}

// Maps z onto -1 to 1. With the 16-bit scale, 32768 gives 0 and 65535 about 0.99997; with the
// 32-bit scale, 0xFFFFFFFF lands just above 1 and is clamped. Doubles are used because a float
// cannot hold all 32 bits of z.
double CGSH_OpenGL::ConvertZ(uint32_t z) const
{
	if(z == 0)
	{
		return -1.0;
	}
	// Small values use the 16-bit scale whatever the format: 255 gives about -0.9922 instead of
	// nearly -1, which keeps them apart in the depth buffer.
	if(m_fixSmallZValues && z < 256)
	{
		return (static_cast<double>(z) - 32768.0) / 32768.0;
	}
	double result = (static_cast<double>(z) - m_depthScale) / m_depthScale;
	return std::min(std::max(result, -1.0), 1.0);
}

// With 4 fractional bits, x = 0x8018 is 2049.5; an offset of 2048 leaves 1.5.
float CGSH_OpenGL::GetX(const VERTEX& vertex) const
{
	return static_cast<float>(vertex.x) / 16.0f - m_primOfsX;
}

float CGSH_OpenGL::GetY(const VERTEX& vertex) const
{
	return static_cast<float>(vertex.y) / 16.0f - m_primOfsY;
}

void CGSH_OpenGL::DrawPoint()
{
	// Points and lines have no textured form here: either bit skips them.
	if(m_primitiveAttributes & (ATTR_TME | ATTR_FST))
	{
		return;
	}
	const VERTEX& vertex = m_vtxBuffer[0];
	float x = GetX(vertex);
	float y = GetY(vertex);
	glColor4ub(vertex.r, vertex.g, vertex.b, vertex.a);
	// A quad one unit wide covers one GS pixel at whatever size the viewport stretches it to; a GL
	// point would stay one window pixel.
	glBegin(GL_QUADS);
	glVertex2f(x, y);
	glVertex2f(x + 1, y);
	glVertex2f(x + 1, y + 1);
	glVertex2f(x, y + 1);
	glEnd();
}

void CGSH_OpenGL::DrawLine()
{
	if(m_primitiveAttributes & (ATTR_TME | ATTR_FST))
	{
		return;
	}
	const VERTEX& first = m_vtxBuffer[1];
	const VERTEX& second = m_vtxBuffer[0];
	float x0 = GetX(first);
	float y0 = GetY(first);
	float x1 = GetX(second);
	float y1 = GetY(second);
	bool antialiased = (m_primitiveAttributes & ATTR_AA1) != 0;
	if(antialiased)
	{
		glEnable(GL_BLEND);
	}
	if(m_linesAsQuads)
	{
		glBegin(GL_QUADS);
		glColor4ub(first.r, first.g, first.b, first.a);
		glVertex2f(x0, y0);
		glVertex2f(x0 + 1, y0 + 1);
		glColor4ub(second.r, second.g, second.b, second.a);
		glVertex2f(x1 + 1, y1 + 1);
		glVertex2f(x1, y1);
		glEnd();
	}
	else
	{
		glBegin(GL_LINES);
		glColor4ub(first.r, first.g, first.b, first.a);
		glVertex2f(x0, y0);
		glColor4ub(second.r, second.g, second.b, second.a);
		glVertex2f(x1, y1);
		glEnd();
	}
	if(antialiased)
	{
		glDisable(GL_BLEND);
	}
}

// Blending, fog and the texture are switched on for this triangle and off again at the end, so the
// next primitive starts from a known state.
void CGSH_OpenGL::DrawTriangle()
{
	uint64_t attributes = m_primitiveAttributes;
	bool textured = (attributes & ATTR_TME) != 0;
	bool fixedPoint = (attributes & ATTR_FST) != 0;
	bool fogged = (attributes & ATTR_FGE) != 0;
	glShadeModel((attributes & ATTR_IIP) ? GL_SMOOTH : GL_FLAT);
	if(attributes & ATTR_ABE)
	{
		glEnable(GL_BLEND);
	}
	if(fogged)
	{
		glEnable(GL_FOG);
	}
	if(textured)
	{
		BeginTexturedDraw(fogged);
	}

	glBegin(GL_TRIANGLES);
	// In kick order: the highest slot came first.
	for(int slot = 2; slot >= 0; slot--)
	{
		// Slot 0 comes last, and the GL takes a flat triangle's colour from its last vertex, the
		// one just kicked.
		const VERTEX& vertex = m_vtxBuffer[slot];
		if(textured)
		{
			// Modulation treats a vertex colour of 0x80 as 1.0, the GL 255, hence the doubling.
			// Without a texture the colour is used as it is and only the alpha is doubled.
			glColor4ub(Double(vertex.r), Double(vertex.g), Double(vertex.b), Double(vertex.a));
			if(fixedPoint)
			{
				float u = static_cast<float>(Field(vertex.uv, 0, 16)) / 16.0f;
				float v = static_cast<float>(Field(vertex.uv, 16, 16)) / 16.0f;
				// Texel coordinates become fractions of the texture: u = 0x0400 is 64 texels, 0.25
				// of a texture 256 wide.
				glTexCoord2f(u / static_cast<float>(m_texWidth), v / static_cast<float>(m_texHeight));
			}
			else
			{
				glTexCoord2f(vertex.s / vertex.q, vertex.t / vertex.q);
			}
		}
		else
		{
			glColor4ub(vertex.r, vertex.g, vertex.b, Double(vertex.a));
		}
		// Every form carries its fog, textured or not.
		if(fogged && m_hasFogCoord)
		{
			// GS fog 255 means no fog and 0 full fog, the GL's coordinate the opposite: 255
			// becomes 0.0 and 0 becomes 1.0.
			glFogCoordf(static_cast<float>(255 - vertex.fog) / 255.0f);
		}
		glVertex3f(GetX(vertex), GetY(vertex), static_cast<float>(ConvertZ(vertex.z)));
	}
	glEnd();

	if(textured)
	{
		EndTexturedDraw();
	}
	glDisable(GL_FOG);
	glDisable(GL_BLEND);
}

void CGSH_OpenGL::DrawSprite()
{
	uint64_t attributes = m_primitiveAttributes;
	bool textured = (attributes & ATTR_TME) != 0;
	// Slot 1 holds the first corner, slot 0 the opposite one.
	const VERTEX& first = m_vtxBuffer[1];
	const VERTEX& second = m_vtxBuffer[0];
	float x1 = GetX(first);
	float y1 = GetY(first);
	float x2 = GetX(second);
	float y2 = GetY(second);
	float z1 = static_cast<float>(ConvertZ(first.z));
	float z2 = static_cast<float>(ConvertZ(second.z));

	// Texture coordinates of each vertex: the corner's x takes u from the
	// vertex giving that x, its y takes v likewise.
	float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
	if(textured)
	{
		if(attributes & ATTR_FST)
		{
			float width = static_cast<float>(m_texWidth);
			float height = static_cast<float>(m_texHeight);
			u1 = static_cast<float>(Field(first.uv, 0, 16)) / 16.0f / width;
			v1 = static_cast<float>(Field(first.uv, 16, 16)) / 16.0f / height;
			u2 = static_cast<float>(Field(second.uv, 0, 16)) / 16.0f / width;
			v2 = static_cast<float>(Field(second.uv, 16, 16)) / 16.0f / height;
		}
		else
		{
			// A Q of 0 is taken as 1 to avoid dividing by zero.
			float q1 = (first.q == 0) ? 1.0f : first.q;
			float q2 = (second.q == 0) ? 1.0f : second.q;
			u1 = first.s / q1;
			v1 = first.t / q1;
			u2 = second.s / q2;
			v2 = second.t / q2;
		}
	}

	if(attributes & ATTR_ABE)
	{
		glEnable(GL_BLEND);
	}
	if(textured)
	{
		// Sprites are drawn without fog, so the clamp program is told to leave it out.
		BeginTexturedDraw(false);
	}
	glColor4ub(Double(first.r), Double(first.g), Double(first.b), Double(first.a));
	glBegin(GL_QUADS);
	glTexCoord2f(u1, v1);
	glVertex3f(x1, y1, z1);
	glTexCoord2f(u2, v1);
	glVertex3f(x2, y1, z2);
	glTexCoord2f(u2, v2);
	glVertex3f(x2, y2, z1);
	glTexCoord2f(u1, v2);
	glVertex3f(x1, y2, z2);
	glEnd();
	if(textured)
	{
		EndTexturedDraw();
	}
	glDisable(GL_BLEND);
}

// --- Textures ---------------------------------------------------------------

// The smallest and largest address a CLUT load read.
struct CGSH_OpenGL::ADDRESSRANGE
{
	void Add(uint32_t address, uint32_t size)
	{
		first = std::min(first, address);
		end = std::max(end, address + size);
	}
	// Starting with the highest first and an end of 0 makes an empty range recognisable as end
	// below first. Adding (512, 4) and (256, 4) gives 256 to 516.
	uint32_t first = UINT32_MAX;
	uint32_t end = 0;
};

void CGSH_OpenGL::ResetClutSource()
{
	m_clutSource = CLUTSOURCE();
}

// Records that the CLUT came from local memory, so that a write to that range invalidates the
// texture. An empty range leaves a source of size 0, which overlaps nothing.
void CGSH_OpenGL::SetClutSource(const ADDRESSRANGE& range)
{
	ResetClutSource();
	if(range.end > range.first)
	{
		m_clutSource.start = range.first;
		m_clutSource.size = range.end - range.first;
	}
}

// Records that the CLUT was taken from the buffer without a load. Local memory says nothing about
// it then, so the bytes themselves are copied for ClutMatches to compare.
void CGSH_OpenGL::SetClutBufferSource(uint32_t offset, uint32_t size)
{
	ResetClutSource();
	m_clutSource.bufferOffset = offset;
	m_clutSource.bufferSize = size;
	memcpy(m_clutSource.bytes, m_clut.bytes + offset, size);
}

void CGSH_OpenGL::RecordClutSource(CachedTexture& entry) const
{
	entry.clutStart = m_clutSource.start;
	entry.clutSize = m_clutSource.size;
	entry.clutBufferOffset = m_clutSource.bufferOffset;
	entry.clutBufferSize = m_clutSource.bufferSize;
	memcpy(entry.clutBytes, m_clutSource.bytes, sizeof(entry.clutBytes));
}

bool CGSH_OpenGL::ClutMatches(const CachedTexture& entry) const
{
	// A CLUT taken from the buffer as it was: still the same entries?
	return entry.clutBufferSize == 0 ||
	       memcmp(m_clut.bytes + entry.clutBufferOffset, entry.clutBytes, entry.clutBufferSize) == 0;
}

uint64_t CGSH_OpenGL::GetTexAKey(uint64_t tex0) const
{
	// Formats whose alpha comes from TEXA keep it in their texels.
	uint32_t psm = Psm(tex0);
	bool indexed = (psm == CGsPixelFormats::PSMT8) || (psm == CGsPixelFormats::PSMT4) ||
	               (psm == CGsPixelFormats::PSMT8H) || (psm == CGsPixelFormats::PSMT4HL) ||
	               (psm == CGsPixelFormats::PSMT4HH);
	bool usesTexA = (psm == CGsPixelFormats::PSMCT16) || (psm == CGsPixelFormats::PSMCT16S) ||
	                (psm == CGsPixelFormats::PSMCT24) || (indexed && Cpsm(tex0) == CGsPixelFormats::PSMCT16);
	// The mask keeps TA0 (bits 0-7), AEM (bit 15) and TA1 (bits 32-39). Other formats get 0, so a
	// change of TEXA does not cost them their cached texture.
	return usesTexA ? (m_registers[GS_REG_TEXA] & 0xFF000080FFULL) : 0;
}

// Reads a 16 x 16 CLUT into entry order and remembers which TEX0 fields and memory it came from,
// so that RefreshClutBuffer can skip a repeat. A CLUT format not listed here leaves the buffer
// alone and counts as not loaded.
void CGSH_OpenGL::FetchClut256(uint64_t tex0)
{
	const uint8_t* ram = GetRam();
	uint32_t base = Cbp(tex0) * 256;
	ADDRESSRANGE range;
	switch(Cpsm(tex0))
	{
	case CGsPixelFormats::PSMCT32:
	{
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT32> indexor(base, 1);
		for(uint32_t y = 0; y < 16; y++)
		{
			indexor.SetRow(y);
			for(uint32_t x = 0; x < 16; x++)
			{
				uint32_t address = indexor.GetAddress(x);
				range.Add(address, 4);
				memcpy(&m_clut.entries32[ClutIndexCsm1(x, y)], ram + address, 4);
			}
		}
		break;
	}
	case CGsPixelFormats::PSMCT16:
	{
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16> indexor(base, 1);
		for(uint32_t y = 0; y < 16; y++)
		{
			indexor.SetRow(y);
			for(uint32_t x = 0; x < 16; x++)
			{
				uint32_t address = indexor.GetAddress(x);
				range.Add(address, 2);
				memcpy(&m_clut.entries16[ClutIndexCsm1(x, y)], ram + address, 2);
			}
		}
		break;
	}
	default:
		break;
	}
	SetClutSource(range);
	m_clut256Loaded = (range.end > range.first);
	m_clut256Tex0 = tex0 & CLUT256SOURCEMASK;
	m_clut256Start = m_clutSource.start;
	m_clut256Size = m_clutSource.size;
}

void CGSH_OpenGL::RefreshClutBuffer(uint64_t tex0)
{
	// A texture found in the cache loads its CLUT all the same: textures
	// after it may use the buffer as it is (CLD 0).
	switch(Psm(tex0))
	{
	case CGsPixelFormats::PSMT8:
	case CGsPixelFormats::PSMT8H:
		// 256 entries: only when the buffer holds something else.
		if(!m_clut256Loaded || m_clut256Tex0 != (tex0 & CLUT256SOURCEMASK))
		{
			FetchClut256(tex0);
		}
		break;
	case CGsPixelFormats::PSMT4:
	case CGsPixelFormats::PSMT4HL:
	case CGsPixelFormats::PSMT4HH:
		if(ClutIsLoaded(tex0))
		{
			FetchClut16(tex0);
		}
		break;
	default:
		break;
	}
}

void CGSH_OpenGL::FetchClut16(uint64_t tex0)
{
	// The 16 entries live at CSA in the buffer, for loads as for lookups:
	// several 16-colour CLUTs can sit in it side by side.
	uint32_t cpsm = Cpsm(tex0);
	uint32_t csa = Csa(tex0);
	// Both forms share the same bytes: a 32-bit CLUT has 16 places of 16 entries, a 16-bit one 32.
	// CSA 3 starts at entry 48, which is byte 192 or byte 96.
	uint32_t first32 = (csa & 0xF) * 16;
	uint32_t first16 = csa * 16;
	// No load: the texture uses whatever an earlier one put there, 64 bytes for sixteen 32-bit
	// entries or 32 bytes for 16-bit ones.
	if(!ClutIsLoaded(tex0))
	{
		if(cpsm == CGsPixelFormats::PSMCT32)
		{
			SetClutBufferSource(first32 * 4, 64);
		}
		else
		{
			SetClutBufferSource(first16 * 2, 32);
		}
		return;
	}

	const uint8_t* ram = GetRam();
	uint32_t base = Cbp(tex0) * 256;
	ADDRESSRANGE range;
	// These 16 entries overwrite part of the buffer, so a 256-entry CLUT in it is no longer whole.
	m_clut256Loaded = false;
	if(Csm2(tex0))
	{
		// A row of 16 PSMCT16 pixels at (COU × 16, COV) of a buffer CBW wide.
		uint64_t texClut = m_registers[GS_REG_TEXCLUT];
		uint32_t cbw = Field(texClut, 0, 6);
		uint32_t cou = Field(texClut, 6, 6);
		uint32_t cov = Field(texClut, 12, 10);
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16> indexor(base, cbw);
		indexor.SetRow(cov);
		for(uint32_t i = 0; i < 16; i++)
		{
			uint32_t address = indexor.GetAddress(cou * 16 + i);
			range.Add(address, 2);
			memcpy(&m_clut.entries16[first16 + i], ram + address, 2);
		}
	}
	else if(cpsm == CGsPixelFormats::PSMCT16)
	{
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16> indexor(base, 1);
		// The 16 entries lie as 8 x 2 in plain order, unlike the 256-entry form, which swaps index
		// bits.
		for(uint32_t y = 0; y < 2; y++)
		{
			indexor.SetRow(y);
			for(uint32_t x = 0; x < 8; x++)
			{
				uint32_t address = indexor.GetAddress(x);
				range.Add(address, 2);
				memcpy(&m_clut.entries16[first16 + y * 8 + x], ram + address, 2);
			}
		}
	}
	else if(cpsm == CGsPixelFormats::PSMCT32)
	{
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT32> indexor(base, 1);
		for(uint32_t y = 0; y < 2; y++)
		{
			indexor.SetRow(y);
			for(uint32_t x = 0; x < 8; x++)
			{
				uint32_t address = indexor.GetAddress(x);
				range.Add(address, 4);
				memcpy(&m_clut.entries32[first32 + y * 8 + x], ram + address, 4);
			}
		}
	}
	SetClutSource(range);
}

// Writes width x height RGBA texels to the conversion buffer. firstEntry is the CSA of a 16-entry
// CLUT, or UINT32_MAX for 256 entries. The index object is given a row first, then asked for each
// x in it. The result is false when no palette could be made.
template <typename IndexFunction>
bool CGSH_OpenGL::ConvertThroughClut(uint64_t tex0, uint32_t width, uint32_t height, uint32_t firstEntry,
                                     IndexFunction&& index)
{
	// The CLUT as RGBA bytes first: one lookup a texel after that.
	uint32_t palette[CLUTENTRYCOUNT];
	uint32_t cpsm = Cpsm(tex0);
	uint32_t count = (firstEntry == UINT32_MAX) ? 256 : 16;
	auto* out = reinterpret_cast<uint32_t*>(m_cvtBuffer.get());
	if(cpsm == CGsPixelFormats::PSMCT32)
	{
		uint32_t first = (count == 256) ? 0 : (firstEntry & 0xF) * 16;
		for(uint32_t i = 0; i < count; i++)
		{
			palette[i] = ScaleAlpha(m_clut.entries32[first + i]);
		}
	}
	else if(cpsm == CGsPixelFormats::PSMCT16)
	{
		uint32_t first = (count == 256) ? 0 : firstEntry * 16;
		TEXA texA(m_registers[GS_REG_TEXA]);
		for(uint32_t i = 0; i < count; i++)
		{
			palette[i] = ScaleAlpha(Expand16(m_clut.entries16[first + i], texA));
		}
	}
	else
	{
		// No CLUT in a format we read: transparent black, not what an
		// earlier texture left in the buffer.
		memset(out, 0, width * height * 4);
		return false;
	}
	for(uint32_t y = 0; y < height; y++)
	{
		index.SetRow(y);
		// The mask drops index bits above the CLUT size: a PSMT4HL reader returns the whole byte,
		// say 0xA7, of which 7 is the index.
		for(uint32_t x = 0; x < width; x++)
		{
			*out++ = palette[index(x) & (count - 1)];
		}
	}
	return true;
}

namespace
{
	// Texel index readers, one row at a time.
	class CIndexT8
	{
	public:
		CIndexT8(const uint8_t* ram, uint64_t tex0)
		    : m_ram(ram)
		    , m_indexor(Tbp(tex0) * 256, Tbw(tex0))
		{
		}
		void SetRow(uint32_t y)
		{
			m_indexor.SetRow(y);
		}
		uint32_t operator()(uint32_t x) const
		{
			return m_ram[m_indexor.GetAddress(x)];
		}

	private:
		const uint8_t* m_ram;
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMT8> m_indexor;
	};

	class CIndexT4
	{
	public:
		CIndexT4(const uint8_t* ram, uint64_t tex0)
		    : m_ram(ram)
		    , m_indexor(Tbp(tex0) * 256, Tbw(tex0))
		{
		}
		void SetRow(uint32_t y)
		{
			m_indexor.SetRow(y);
		}
		uint32_t operator()(uint32_t x) const
		{
			// Addresses here count nibbles: 5 is byte 2, upper half, so the byte is shifted right
			// by 4.
			uint32_t nibble = m_indexor.GetAddress(x);
			return (m_ram[nibble >> 1] >> ((nibble & 1) * 4)) & 0xF;
		}

	private:
		const uint8_t* m_ram;
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMT4> m_indexor;
	};

	// PSMT8H, PSMT4HL and PSMT4HH: bits of the top byte of a PSMCT32 word.
	class CIndexHigh
	{
	public:
		CIndexHigh(const uint8_t* ram, uint64_t tex0, uint32_t shift)
		    : m_ram(ram)
		    , m_indexor(Tbp(tex0) * 256, Tbw(tex0))
		    , m_shift(shift)
		{
		}
		void SetRow(uint32_t y)
		{
			m_indexor.SetRow(y);
		}
		uint32_t operator()(uint32_t x) const
		{
			// Byte 3 is the top byte of the little-endian word. A shift of 4 leaves the upper
			// nibble, 0 the whole byte.
			return m_ram[m_indexor.GetAddress(x) + 3] >> m_shift;
		}

	private:
		const uint8_t* m_ram;
		CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT32> m_indexor;
		uint32_t m_shift;
	};
}

// Converts first and leaves the upload for later, so that the checksum can find an older GL
// texture with the same texels. 0 means no checksum: an unreadable CLUT format, or PSMT4 with a
// 16-bit CLUT.
uint32_t CGSH_OpenGL::ConvertIndexedTexture(uint64_t tex0, uint32_t width, uint32_t height)
{
	const uint8_t* ram = GetRam();
	bool converted = false;
	bool checksummed = true;
	switch(Psm(tex0))
	{
	case CGsPixelFormats::PSMT8:
	{
		FetchClut256(tex0);
		CIndexT8 index(ram, tex0);
		converted = ConvertThroughClut(tex0, width, height, UINT32_MAX, index);
		break;
	}
	case CGsPixelFormats::PSMT8H:
	{
		FetchClut256(tex0);
		CIndexHigh index(ram, tex0, 0);
		converted = ConvertThroughClut(tex0, width, height, UINT32_MAX, index);
		break;
	}
	case CGsPixelFormats::PSMT4:
	{
		FetchClut16(tex0);
		CIndexT4 index(ram, tex0);
		converted = ConvertThroughClut(tex0, width, height, Csa(tex0), index);
		checksummed = (Cpsm(tex0) == CGsPixelFormats::PSMCT32);
		break;
	}
	default:
		return 0;
	}
	if(!converted || !checksummed)
	{
		return 0;
	}
	return static_cast<uint32_t>(crc32(0, m_cvtBuffer.get(), width * height * 4));
}

void CGSH_OpenGL::ConvertHighNibbleTexture(uint64_t tex0, uint32_t width, uint32_t height)
{
	FetchClut16(tex0);
	uint32_t shift = (Psm(tex0) == CGsPixelFormats::PSMT4HH) ? 4 : 0;
	CIndexHigh index(GetRam(), tex0, shift);
	ConvertThroughClut(tex0, width, height, Csa(tex0), index);
}

void CGSH_OpenGL::UploadPSMCT16(uint64_t tex0, uint32_t width, uint32_t height)
{
	bool swizzled = (Psm(tex0) == CGsPixelFormats::PSMCT16S);
	TEXA texA(m_registers[GS_REG_TEXA]);
	bool tcc = Tcc(tex0);
	// The GL's 1-5-5-5 format has a one-bit alpha: exact when TA0 is 0 and
	// TA1 opaque, or when the texture's alpha is not used at all.
	if(m_hasRgba5551 && (!tcc || (texA.ta0 == 0 && texA.ta1 >= 0x80)))
	{
		// The texels go up as they are: both sides keep red in the low five bits and alpha in bit
		// 15.
		auto* out = reinterpret_cast<uint16_t*>(m_cvtBuffer.get());
		if(swizzled)
		{
			ReadRectPSMCT16S(out, Tbp(tex0) * 256, Tbw(tex0), width, height);
		}
		else
		{
			ReadRectPSMCT16(out, Tbp(tex0) * 256, Tbw(tex0), width, height);
		}
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width));
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
		             GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, out);
		return;
	}

	auto* out = reinterpret_cast<uint32_t*>(m_cvtBuffer.get());
	const uint8_t* ram = GetRam();
	auto expand = [&](auto indexor)
	{
		for(uint32_t y = 0; y < height; y++)
		{
			indexor.SetRow(y);
			for(uint32_t x = 0; x < width; x++)
			{
				uint16_t color;
				memcpy(&color, ram + indexor.GetAddress(x), 2);
				*out++ = ScaleAlpha(Expand16(color, texA));
			}
		}
	};
	if(swizzled)
	{
		expand(CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16S>(Tbp(tex0) * 256, Tbw(tex0)));
	}
	else
	{
		expand(CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16>(Tbp(tex0) * 256, Tbw(tex0)));
	}
	UploadRgba(width, height, m_cvtBuffer.get());
}

// Fills level 0 of the texture bound by the caller. For the three formats ConvertIndexedTexture
// handles, the buffer must still hold its result, so nothing may convert in between.
void CGSH_OpenGL::UploadTexture(uint64_t tex0, uint32_t width, uint32_t height)
{
	auto* texels = reinterpret_cast<uint32_t*>(m_cvtBuffer.get());
	switch(Psm(tex0))
	{
	case CGsPixelFormats::PSMCT32:
		ReadRectPSMCT32(texels, Tbp(tex0) * 256, Tbw(tex0), width, height);
		for(uint32_t i = 0; i < width * height; i++)
		{
			texels[i] = ScaleAlpha(texels[i]);
		}
		UploadRgba(width, height, texels);
		break;
	case CGsPixelFormats::PSMCT24:
	{
		// No alpha in memory: TA0 stands in, or 0 for black with AEM.
		ReadRectPSMCT32(texels, Tbp(tex0) * 256, Tbw(tex0), width, height);
		TEXA texA(m_registers[GS_REG_TEXA]);
		for(uint32_t i = 0; i < width * height; i++)
		{
			uint32_t rgb = texels[i] & 0xFFFFFF;
			uint32_t alpha = (texA.aem && rgb == 0) ? 0 : texA.ta0;
			texels[i] = ScaleAlpha(rgb | (alpha << 24));
		}
		UploadRgba(width, height, texels);
		break;
	}
	case CGsPixelFormats::PSMCT16:
	case CGsPixelFormats::PSMCT16S:
		UploadPSMCT16(tex0, width, height);
		break;
	case CGsPixelFormats::PSMT8:
	case CGsPixelFormats::PSMT4:
	case CGsPixelFormats::PSMT8H:
		// Converted already.
		UploadRgba(width, height, texels);
		break;
	case CGsPixelFormats::PSMT4HL:
	case CGsPixelFormats::PSMT4HH:
		ConvertHighNibbleTexture(tex0, width, height);
		UploadRgba(width, height, texels);
		break;
	default:
		// The Z formats: a texture without an image.
		break;
	}
}

// Derives how the texture is sampled, but only into members: BeginTexturedDraw applies it, because
// a cached texture can be used with different settings each time.
void CGSH_OpenGL::SetSamplingState(uint64_t tex0, uint64_t tex1, uint64_t clamp)
{
	bool bilinear = m_forceBilinearTextures;
	m_texMagFilter = (bilinear || Field(tex1, 5, 1) != 0) ? GL_LINEAR : GL_NEAREST;
	// No mip levels are ever made: a mipmap filter takes its level-0 part,
	// or the GL would ignore the texture.
	switch(Field(tex1, 6, 3))
	{
	case 1:
	case 4:
	case 5:
		m_texMinFilter = GL_LINEAR;
		break;
	default:
		m_texMinFilter = GL_NEAREST;
		break;
	}
	if(bilinear)
	{
		m_texMinFilter = GL_LINEAR;
	}

	uint32_t wms = Field(clamp, 0, 2);
	uint32_t wmt = Field(clamp, 2, 2);
	m_texWrapS = (wms == 1) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
	m_texWrapT = (wmt == 1) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
	m_texFunction = Tfx(tex0);
	m_texUsesVertexAlpha = !Tcc(tex0);

	// The region modes need the clamp program.
	m_texUsesClampProgram = (m_clampProgram != 0) && (wms >= 2 || wmt >= 2);
	if(!m_texUsesClampProgram)
	{
		return;
	}
	const uint32_t wm[2] = {wms, wmt};
	const uint32_t minimum[2] = {Field(clamp, 4, 10), Field(clamp, 24, 10)};
	const uint32_t maximum[2] = {Field(clamp, 14, 10), Field(clamp, 34, 10)};
	for(int axis = 0; axis < 2; axis++)
	{
		// Modes are shifted down by one for the program: region clamp 2 becomes 1, region repeat 3
		// becomes 2, and an axis that needs no region gets -1 or 0.
		int mode = static_cast<int>(wm[axis]) - 1;
		uint32_t min = minimum[axis];
		uint32_t max = maximum[axis];
		if(mode == 2)
		{
			// A mask of 2^k - 1 with a fix outside it is a plain period.
			for(uint32_t k = 1; k <= 10; k++)
			{
				// In region repeat, min is the mask and max the fixed bits. For mask 31 with fix
				// 64, k = 5 matches and 31 & 64 is 0, so the mode becomes 3 with a period of 32.
				if(min == (1U << k) - 1 && (min & max) == 0)
				{
					mode = 3;
					min = min + 1;
					break;
				}
			}
		}
		m_clampMode[axis] = mode;
		m_clampMin[axis] = static_cast<int>(min);
		m_clampMax[axis] = static_cast<int>(max);
	}
}

// Returns a GL texture for TEX0, trying the cheapest source first: a valid cache entry, then an
// old texture with the same converted texels, then a new upload.
uint32_t CGSH_OpenGL::LoadTexture(uint64_t tex0, uint64_t tex1, uint64_t clamp)
{
	uint32_t width = TextureWidth(tex0);
	uint32_t height = TextureHeight(tex0);
	// Done before the lookup, as a cache hit needs it too.
	SetSamplingState(tex0, tex1, clamp);

	uint32_t name = FindCachedTexture(tex0);
	if(name != 0)
	{
		// After the lookup: ClutMatches has to see the buffer as it was before this texture loads
		// its own CLUT.
		RefreshClutBuffer(tex0);
		return name;
	}

	// Otherwise a texture without a CLUT would be recorded with the source of the previous one.
	ResetClutSource();
	uint32_t checksum = 0;
	uint32_t psm = Psm(tex0);
	if(psm == CGsPixelFormats::PSMT8 || psm == CGsPixelFormats::PSMT4 || psm == CGsPixelFormats::PSMT8H)
	{
		checksum = ConvertIndexedTexture(tex0, width, height);
		if(checksum != 0)
		{
			name = FindCachedTextureByChecksum(tex0, checksum);
			if(name != 0)
			{
				return name;
			}
		}
	}

	GLuint texture = 0;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	UploadTexture(tex0, width, height);
	glBindTexture(GL_TEXTURE_2D, 0);
	CacheTexture(tex0, texture, checksum);
	return texture;
}

uint32_t CGSH_OpenGL::FindCachedTexture(uint64_t tex0)
{
	uint32_t texClut = static_cast<uint32_t>(m_registers[GS_REG_TEXCLUT]) & 0x3FFFFF;
	uint64_t texA = GetTexAKey(tex0);
	for(auto entry = m_textureCache.begin(); entry != m_textureCache.end(); ++entry)
	{
		if(!entry->valid || entry->tex0 != tex0 || entry->texA != texA)
		{
			continue;
		}
		// TEXCLUT only says where a CSM2 CLUT lies, so other entries ignore a change of it.
		if(entry->csm2 && entry->texClut != texClut)
		{
			continue;
		}
		if(!ClutMatches(*entry))
		{
			continue;
		}
		// Moving the entry to the front keeps the list in order of use; splice relinks the node
		// without copying it.
		m_textureCache.splice(m_textureCache.begin(), m_textureCache, entry);
		return entry->name;
	}
	return 0;
}

uint32_t CGSH_OpenGL::FindCachedTextureByChecksum(uint64_t tex0, uint32_t checksum)
{
	for(auto entry = m_textureCache.begin(); entry != m_textureCache.end(); ++entry)
	{
		// Validity is not asked for: invalidated entries keep their GL texture so that unchanged
		// texels can be found again here. The position and size in memory need no update, since
		// tex0 is equal.
		if(entry->name == 0 || entry->checksum != checksum || entry->tex0 != tex0)
		{
			continue;
		}
		// The same texels: it now stands for this conversion's CLUT.
		entry->valid = true;
		entry->texClut = static_cast<uint32_t>(m_registers[GS_REG_TEXCLUT]) & 0x3FFFFF;
		entry->texA = GetTexAKey(tex0);
		RecordClutSource(*entry);
		m_textureCache.splice(m_textureCache.begin(), m_textureCache, entry);
		return entry->name;
	}
	return 0;
}

void CGSH_OpenGL::CacheTexture(uint64_t tex0, uint32_t name, uint32_t checksum)
{
	if(m_textureCache.empty())
	{
		return;
	}
	// The last entry is the one unused for longest; its GL texture is deleted and the entry
	// reused, so the list keeps its length.
	auto entry = std::prev(m_textureCache.end());
	if(entry->name != 0)
	{
		GLuint old = entry->name;
		glDeleteTextures(1, &old);
	}
	*entry = CachedTexture();
	entry->start = Tbp(tex0) * 256;
	entry->size = GetBufferRangeSize(Psm(tex0), Tbw(tex0), TextureWidth(tex0), TextureHeight(tex0));
	entry->tex0 = tex0;
	entry->texClut = static_cast<uint32_t>(m_registers[GS_REG_TEXCLUT]) & 0x3FFFFF;
	entry->csm2 = Csm2(tex0);
	entry->texA = GetTexAKey(tex0);
	entry->name = name;
	entry->checksum = checksum;
	entry->valid = true;
	RecordClutSource(*entry);
	m_textureCache.splice(m_textureCache.begin(), m_textureCache, entry);
}

// Marks entries stale when a write touches their texels or their CLUT. The GL textures are kept
// for a checksum match, and a CLUT taken from the buffer is unaffected, as its clutSize is 0.
void CGSH_OpenGL::InvalidateTextures(uint32_t start, uint32_t size)
{
	if(RangesOverlap(m_clut256Start, m_clut256Size, start, size))
	{
		m_clut256Loaded = false;
	}
	for(auto& entry : m_textureCache)
	{
		if(!entry.valid)
		{
			continue;
		}
		if(RangesOverlap(entry.start, entry.size, start, size) ||
		   RangesOverlap(entry.clutStart, entry.clutSize, start, size))
		{
			entry.valid = false;
		}
	}
}

// Deletes the GL objects but keeps the list entries, empty and ready for reuse.
void CGSH_OpenGL::FlushTextureCache()
{
	for(auto& entry : m_textureCache)
	{
		if(entry.name != 0)
		{
			GLuint name = entry.name;
			glDeleteTextures(1, &name);
			entry.name = 0;
		}
		entry.valid = false;
	}
}

void CGSH_OpenGL::ApplyTex2(uint32_t context, uint64_t tex2)
{
	uint64_t& tex0 = m_registers[GS_REG_TEX0_1 + context];
	// Read from the old TEX0: the merge below replaces its CBP and CLD.
	if(Cld(tex0) == 1 && Cpsm(tex0) == CGsPixelFormats::PSMCT32)
	{
		FetchClut256(tex0);
	}
	// PSM and the CLUT fields.
	const uint64_t mask = (0x3FULL << 20) | (~0ULL << 37);
	// TBP, TBW, the size, TCC and TFX stay from TEX0 and everything else comes from TEX2.
	tex0 = (tex0 & ~mask) | (tex2 & mask);
}

void CGSH_OpenGL::BeginTexturedDraw(bool fogged)
{
	glBindTexture(GL_TEXTURE_2D, m_texHandle);
	if(m_texHandle == 0)
	{
		return;
	}
	// A cache hit may come with other filters and wraps than the texture
	// was made with.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_texMinFilter);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_texMagFilter);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_texWrapS);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_texWrapT);
	// Function 1 replaces the vertex colour; every other value is drawn as a modulation.
	GLint function = (m_texFunction == 1) ? GL_REPLACE : GL_MODULATE;
	if(!m_texUsesVertexAlpha)
	{
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, function);
	}
	else
	{
		// TCC clear: the colour as the function says, the alpha the vertex's.
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
		glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, function);
		glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
		glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
		glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
		glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
		glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
		glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
		glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
	}
	if(m_texUsesClampProgram)
	{
		// A program replaces the GL's own texture and fog stages, so the same choices are passed
		// to it as uniforms.
		glUseProgram(m_clampProgram);
		const CLAMPUNIFORMS& u = m_clampUniforms;
		glUniform2i(u.clamp, m_clampMode[0], m_clampMode[1]);
		glUniform2i(u.minimum, m_clampMin[0], m_clampMin[1]);
		glUniform2i(u.maximum, m_clampMax[0], m_clampMax[1]);
		glUniform2f(u.size, static_cast<float>(m_texWidth), static_cast<float>(m_texHeight));
		glUniform1i(u.texFunction, (m_texFunction == 1) ? 1 : 0);
		glUniform1i(u.vertexAlpha, m_texUsesVertexAlpha ? 1 : 0);
		glUniform1i(u.fog, fogged ? 1 : 0);
	}
}

void CGSH_OpenGL::EndTexturedDraw()
{
	if(m_texHandle != 0 && m_texUsesClampProgram)
	{
		glUseProgram(0);
	}
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CGSH_OpenGL::DeleteClampProgram()
{
	if(m_clampProgram != 0)
	{
		glDeleteProgram(m_clampProgram);
		glDeleteShader(m_clampVertexShader);
		glDeleteShader(m_clampFragmentShader);
	}
	// Zero is the mark for no program that SetSamplingState tests, and it makes a second call
	// harmless.
	m_clampProgram = m_clampVertexShader = m_clampFragmentShader = 0;
	m_clampUniforms = CLAMPUNIFORMS();
}

void CGSH_OpenGL::LoadState(Framework::CZipArchiveReader& archive)
{
	CGSHandler::LoadState(archive);
	// The memory has been replaced, so cached textures are marked stale. This goes through a GS
	// call because the cache belongs to the code handling GS work.
	SendGSCall([this]() { InvalidateTextures(0, RAMSIZE); });
}

void CGSH_OpenGL::OnImageTransfer(uint32_t address, uint32_t size)
{
	// Invalidation comes before the early return: memory has changed even if this frame is not
	// drawn.
	InvalidateTextures(address, size);
	if(!m_glReady || !IsDrawingEnabled() || !OverlapsDisplayedFrame(address, size))
	{
		return;
	}
	PresentTransferredImage();
}

bool CGSH_OpenGL::OverlapsDisplayedFrame(uint32_t start, uint32_t size) const
{
	uint64_t frame = m_registers[GS_REG_FRAME_1];
	uint32_t fbp = Field(frame, 0, 9);
	uint32_t fbw = Field(frame, 16, 6);
	uint32_t psm = Field(frame, 24, 6);
	uint32_t bits = (psm <= 44) ? GetPsmBitsPerPixel(psm) : 0;
	// Before the first viewport update the height is -1 and no frame size can be computed.
	if(m_displayHeight <= 0)
	{
		return false;
	}
	// Bytes in a line times the lines shown: 32 bits and FBW 10 give 32 x 10 x 64 / 8 = 2560
	// bytes, and 448 lines make 1,146,880.
	uint64_t frameSize = static_cast<uint64_t>(bits * fbw * 64 / 8) * static_cast<uint64_t>(m_displayHeight);
	frameSize = std::min<uint64_t>(frameSize, RAMSIZE);
	return RangesOverlap(fbp * 8192, static_cast<uint32_t>(frameSize), start, size);
}

void CGSH_OpenGL::PresentTransferredImage()
{
	uint64_t bitBltBuf = m_registers[GS_REG_BITBLTBUF];
	uint32_t dbp = Field(bitBltBuf, 32, 14);
	uint32_t dbw = Field(bitBltBuf, 48, 6);
	uint32_t dpsm = Field(bitBltBuf, 56, 6);
	uint64_t trxPos = m_registers[GS_REG_TRXPOS];
	uint32_t dsax = Field(trxPos, 32, 11);
	uint32_t dsay = Field(trxPos, 48, 11);
	uint64_t trxReg = m_registers[GS_REG_TRXREG];
	// Bounded by the coordinate range and by the conversion buffer.
	uint32_t width = std::min<uint32_t>(Field(trxReg, 0, 12), CGsPixelFormats::COORDMASK + 1);
	uint32_t height = std::min<uint32_t>(Field(trxReg, 32, 12), CGsPixelFormats::COORDMASK + 1);
	if(width == 0 || height == 0)
	{
		return;
	}
	// Keeps width x height x 4 within the buffer: 640 wide leaves room for 1,048,576 / 640 = 1638
	// lines.
	height = std::min<uint32_t>(height, CVTBUFFERSIZE / 4 / width);

	// The rectangle as it was written: at its own corner, in its own format.
	auto* out = reinterpret_cast<uint32_t*>(m_cvtBuffer.get());
	const uint8_t* ram = GetRam();
	auto read = [&](auto indexor, auto convert)
	{
		for(uint32_t y = 0; y < height; y++)
		{
			indexor.SetRow(dsay + y);
			for(uint32_t x = 0; x < width; x++)
			{
				*out++ = convert(ram + indexor.GetAddress(dsax + x));
			}
		}
	};
	auto read32 = [](const uint8_t* pixel)
	{
		uint32_t color;
		memcpy(&color, pixel, 4);
		return color | 0xFF000000;
	};
	auto read16 = [](const uint8_t* pixel)
	{
		uint16_t color;
		memcpy(&color, pixel, 2);
		return Expand16(color) | 0xFF000000;
	};
	switch(dpsm)
	{
	case CGsPixelFormats::PSMCT32:
	case CGsPixelFormats::PSMCT24:
		read(CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT32>(dbp * 256, dbw), read32);
		break;
	case CGsPixelFormats::PSMCT16:
		read(CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16>(dbp * 256, dbw), read16);
		break;
	case CGsPixelFormats::PSMCT16S:
		read(CGsPixelFormats::CRowIndexor<CGsPixelFormats::STORAGEPSMCT16S>(dbp * 256, dbw), read16);
		break;
	default:
		// Indices and alpha bits alone are no picture.
		return;
	}

	// The picture sits in the corner of a power-of-two texture, so the quad uses only part of it:
	// 640 of 1024 gives u = 0.625, 448 of 512 gives v = 0.875.
	uint32_t textureWidth = NextPowerOfTwo(width);
	uint32_t textureHeight = NextPowerOfTwo(height);
	GLuint texture = 0;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(textureWidth), static_cast<GLsizei>(textureHeight), 0,
	             GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width));
	glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
	                GL_UNSIGNED_BYTE, m_cvtBuffer.get());

	// Whatever the last primitive left on: the picture goes up as it is.
	glDisable(GL_BLEND);
	// None of these needs restoring: each primitive sets its tests anew and turns blending and fog
	// on for itself.
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_FOG);
	if(m_clampProgram != 0)
	{
		glUseProgram(0);
	}
	// Depth writes are off so that the picture does not hide later primitives; no other code here
	// sets the mask, so it is turned back on below.
	glDepthMask(GL_FALSE);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

	float left = static_cast<float>(dsax);
	float top = static_cast<float>(dsay);
	float right = left + static_cast<float>(width);
	float bottom = top + static_cast<float>(height);
	float u = static_cast<float>(width) / static_cast<float>(textureWidth);
	float v = static_cast<float>(height) / static_cast<float>(textureHeight);
	glColor4f(1, 1, 1, 1);
	glBegin(GL_QUADS);
	glTexCoord2f(0, 0);
	glVertex2f(left, top);
	glTexCoord2f(u, 0);
	glVertex2f(right, top);
	glTexCoord2f(u, v);
	glVertex2f(right, bottom);
	glTexCoord2f(0, v);
	glVertex2f(left, bottom);
	glEnd();

	glDepthMask(GL_TRUE);
	glBindTexture(GL_TEXTURE_2D, 0);
	glDeleteTextures(1, &texture);
	OnFlip();
}
