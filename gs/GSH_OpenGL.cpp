#include "gs/GSH_OpenGL.h"
#include <GL/glew.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "ps2/AppConfig.h"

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
		return (channel >= 0x80) ? 0xFF : static_cast<uint8_t>(channel * 2);
	}

	bool ReadPreference(const char* name)
	{
		auto preference = CAppConfig::GetInstance().FindBooleanPreference(name);
		return preference ? preference->GetValue() : false;
	}

	const GLenum g_alphaTestFunctions[8] = {
	    GL_NEVER, GL_ALWAYS, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL,
	};

	const GLenum g_depthTestFunctions[4] = {
	    GL_NEVER,
	    GL_ALWAYS,
	    GL_GEQUAL,
	    GL_GREATER,
	};
}

CGSH_OpenGL::CGSH_OpenGL()
{
	auto& config = CAppConfig::GetInstance();
	config.DeclareBooleanPreference(PREF_LINEASQUADS, false);
	config.DeclareBooleanPreference(PREF_FORCEBILINEARTEXTURES, false);
	config.DeclareBooleanPreference(PREF_FORCEFLIPPINGVSYNC, false);
	config.DeclareBooleanPreference(PREF_FIXSMALLZVALUES, false);
	LoadSettings();
}

CGSH_OpenGL::~CGSH_OpenGL()
{
	StopThread();
}

void CGSH_OpenGL::LoadSettings()
{
	m_linesAsQuads = ReadPreference(PREF_LINEASQUADS);
	m_forceBilinearTextures = ReadPreference(PREF_FORCEBILINEARTEXTURES);
	m_forceFlippingVSync = ReadPreference(PREF_FORCEFLIPPINGVSYNC);
	m_fixSmallZValues = ReadPreference(PREF_FIXSMALLZVALUES);
}

bool CGSH_OpenGL::HasRgba5551TextureFormat() const
{
	return m_hasRgba5551;
}

void CGSH_OpenGL::OnInitialize()
{
	InitializeGLState();
	m_vtxCount = 0;
	m_displayWidth = -1;
	m_displayHeight = -1;
	m_depthScale = 32768.0;
}

void CGSH_OpenGL::OnRelease()
{
	// The texture cache lets go of its textures here.
}

void CGSH_OpenGL::OnFlip() {}

void CGSH_OpenGL::OnImageTransfer(uint32_t, uint32_t)
{
	// Textures cached over the range are dropped here.
}

void CGSH_OpenGL::OnVBlankStart()
{
	if(m_forceFlippingVSync)
	{
		Flip();
	}
}

void CGSH_OpenGL::InitializeGLState()
{
	glewInit();
	// Presence by version or extension: natively any name resolves.
	m_hasBlendColor = (GLEW_VERSION_1_4 || GLEW_EXT_blend_color) && glBlendColor != nullptr;
	m_hasBlendEquation = (GLEW_VERSION_1_4 || GLEW_EXT_blend_minmax) && glBlendEquation != nullptr;
	m_hasFogCoord = (GLEW_VERSION_1_4 || GLEW_EXT_fog_coord) && glFogCoordf != nullptr;
	m_hasShaders = GLEW_VERSION_2_0 && glCreateProgram != nullptr;

	glClearColor(0, 0, 0, 0);
	glClearDepth(0);
	glEnable(GL_TEXTURE_2D);
	glFogi(GL_FOG_MODE, GL_LINEAR);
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

	if(m_clampProgram != 0)
	{
		glDeleteProgram(m_clampProgram);
		glDeleteShader(m_clampVertexShader);
		glDeleteShader(m_clampFragmentShader);
		m_clampProgram = m_clampVertexShader = m_clampFragmentShader = 0;
	}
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
		// Only textures use the program; a failure leaves them unclamped.
		GLint status = 0;
		glGetShaderiv(m_clampVertexShader, GL_COMPILE_STATUS, &status);
		glGetShaderiv(m_clampFragmentShader, GL_COMPILE_STATUS, &status);
		glGetProgramiv(m_clampProgram, GL_LINK_STATUS, &status);
	}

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
	if(pmode == 0)
	{
		return;
	}
	uint64_t display = (pmode & 1) ? m_privRegs.display1.load() : m_privRegs.display2.load();
	uint32_t dw = Field(display, 32, 12);
	uint32_t magh = Field(display, 23, 4);
	uint32_t dh = Field(display, 44, 12);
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
	glOrtho(0, width, height, 0, 1, -1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
}

void CGSH_OpenGL::ApplyRegisterWrite(uint8_t registerId, uint64_t value)
{
	CGSHandler::ApplyRegisterWrite(registerId, value);
	if(!IsDrawingEnabled())
	{
		return;
	}
	switch(registerId)
	{
	case GS_REG_PRIM:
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
	case GS_REG_TEX2_1:
	case GS_REG_TEX2_2:
		// The CLUT settings reach TEX0 with the texture path.
		break;
	case GS_REG_FOGCOL:
		ApplyFogColor(value);
		break;
	default:
		break;
	}
}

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

	m_primitiveAttributes =
	    (m_registers[GS_REG_PRMODECONT] & 1) ? m_registers[GS_REG_PRIM] : m_registers[GS_REG_PRMODE];
	SetDrawContext((m_primitiveAttributes & ATTR_CTXT) ? 1 : 0);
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

void CGSH_OpenGL::SetDrawContext(uint32_t context)
{
	// A zero ALPHA is a formula too (the source colour), not "keep the last".
	ApplyAlphaBlendState(m_registers[GS_REG_ALPHA_1 + context]);
	ApplyPixelTestState(m_registers[GS_REG_TEST_1 + context]);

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

	BindContextTexture(m_registers[GS_REG_TEX0_1 + context], m_registers[GS_REG_TEX1_1 + context],
	                   m_registers[GS_REG_CLAMP_1 + context]);

	uint64_t offset = m_registers[GS_REG_XYOFFSET_1 + context];
	m_primOfsX = static_cast<float>(Field(offset, 0, 16)) / 16.0f;
	m_primOfsY = static_cast<float>(Field(offset, 32, 16)) / 16.0f;
	if(m_crtIsInterlaced && m_crtIsFrameMode && (m_privRegs.csr & CSR_FIELD))
	{
		m_primOfsY += 0.5f;
	}
}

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
	m_texWidth = 1U << Field(tex0, 26, 4);
	m_texHeight = 1U << Field(tex0, 30, 4);
	m_texHandle = LoadTexture(tex0, tex1, clamp);
}

uint32_t CGSH_OpenGL::LoadTexture(uint64_t, uint64_t, uint64_t)
{
	return 0;
}

double CGSH_OpenGL::ConvertZ(uint32_t z) const
{
	if(z == 0)
	{
		return -1.0;
	}
	if(m_fixSmallZValues && z < 256)
	{
		return (static_cast<double>(z) - 32768.0) / 32768.0;
	}
	double result = (static_cast<double>(z) - m_depthScale) / m_depthScale;
	return std::min(std::max(result, -1.0), 1.0);
}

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
	if(m_primitiveAttributes & (ATTR_TME | ATTR_FST))
	{
		return;
	}
	const VERTEX& vertex = m_vtxBuffer[0];
	float x = GetX(vertex);
	float y = GetY(vertex);
	glColor4ub(vertex.r, vertex.g, vertex.b, vertex.a);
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
		glBindTexture(GL_TEXTURE_2D, m_texHandle);
	}

	glBegin(GL_TRIANGLES);
	// In kick order: the highest slot came first.
	for(int slot = 2; slot >= 0; slot--)
	{
		const VERTEX& vertex = m_vtxBuffer[slot];
		if(textured)
		{
			glColor4ub(Double(vertex.r), Double(vertex.g), Double(vertex.b), Double(vertex.a));
			if(fixedPoint)
			{
				float u = static_cast<float>(Field(vertex.uv, 0, 16)) / 16.0f;
				float v = static_cast<float>(Field(vertex.uv, 16, 16)) / 16.0f;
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
			glFogCoordf(static_cast<float>(255 - vertex.fog) / 255.0f);
		}
		glVertex3f(GetX(vertex), GetY(vertex), static_cast<float>(ConvertZ(vertex.z)));
	}
	glEnd();

	if(textured)
	{
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	glDisable(GL_FOG);
	glDisable(GL_BLEND);
}

void CGSH_OpenGL::DrawSprite()
{
	uint64_t attributes = m_primitiveAttributes;
	bool textured = (attributes & ATTR_TME) != 0;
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
		glBindTexture(GL_TEXTURE_2D, m_texHandle);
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
		glBindTexture(GL_TEXTURE_2D, 0);
	}
	glDisable(GL_BLEND);
}
