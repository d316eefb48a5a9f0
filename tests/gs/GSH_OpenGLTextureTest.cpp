#include <algorithm>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "tests/gs/GSH_OpenGLTestSupport.h"

using namespace GLTest;

namespace
{
	enum PSM : uint32_t
	{
		PSMCT32 = CGsPixelFormats::PSMCT32,
		PSMCT24 = CGsPixelFormats::PSMCT24,
		PSMCT16 = CGsPixelFormats::PSMCT16,
		PSMT8 = CGsPixelFormats::PSMT8,
		PSMT4 = CGsPixelFormats::PSMT4,
	};

	struct TEX0
	{
		uint32_t tbp = 0;
		uint32_t tbw = 1;
		uint32_t psm = PSMCT32;
		uint32_t tw = 2;
		uint32_t th = 2;
		uint32_t tcc = 1;
		uint32_t tfx = 1;
		uint32_t cbp = 0;
		uint32_t cpsm = PSMCT32;
		uint32_t csm = 0;
		uint32_t csa = 0;
		uint32_t cld = 0;

		uint64_t Value() const
		{
			return tbp | (static_cast<uint64_t>(tbw) << 14) | (static_cast<uint64_t>(psm) << 20) |
			       (static_cast<uint64_t>(tw) << 26) | (static_cast<uint64_t>(th) << 30) |
			       (static_cast<uint64_t>(tcc) << 34) | (static_cast<uint64_t>(tfx) << 35) |
			       (static_cast<uint64_t>(cbp) << 37) | (static_cast<uint64_t>(cpsm) << 51) |
			       (static_cast<uint64_t>(csm) << 55) | (static_cast<uint64_t>(csa) << 56) |
			       (static_cast<uint64_t>(cld) << 61);
		}
	};

	RegisterWrite Tex0(const TEX0& tex0)
	{
		return {CGSHandler::GS_REG_TEX0_1, tex0.Value()};
	}

	RegisterWrite Uv(uint32_t u, uint32_t v)
	{
		return {CGSHandler::GS_REG_UV, (u * 16) | (static_cast<uint64_t>(v * 16) << 16)};
	}

	RegisterWrite Clamp(uint32_t wms, uint32_t minu, uint32_t maxu, uint32_t wmt = 0)
	{
		return {CGSHandler::GS_REG_CLAMP_1, wms | (wmt << 2) | (minu << 4) | (static_cast<uint64_t>(maxu) << 14)};
	}

	RegisterWrite Texa(uint32_t ta0, uint32_t ta1)
	{
		return {CGSHandler::GS_REG_TEXA, ta0 | (static_cast<uint64_t>(ta1) << 32)};
	}

	// A sprite from (x1, y1) to (x2, y2) with texels (u1, v1) to (u2, v2),
	// one texel a pixel when the sizes match.
	std::vector<RegisterWrite> TexturedSprite(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, uint32_t u1,
	                                          uint32_t v1, uint32_t u2, uint32_t v2, uint64_t attributes = 0,
	                                          RegisterWrite colour = Rgbaq(0x80, 0x80, 0x80, 0x80))
	{
		return {Prim(SPRITE, TME | FST | attributes), colour, Uv(u1, v1), Xyz2(x1, y1), Uv(u2, v2), Xyz2(x2, y2)};
	}

	std::vector<RegisterWrite> Join(std::vector<RegisterWrite> first, const std::vector<RegisterWrite>& second)
	{
		first.insert(first.end(), second.begin(), second.end());
		return first;
	}

	template <typename Type> std::vector<uint8_t> Bytes(const std::vector<Type>& values)
	{
		std::vector<uint8_t> bytes(values.size() * sizeof(Type));
		memcpy(bytes.data(), values.data(), bytes.size());
		return bytes;
	}

	uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0x80)
	{
		return Rgb(r, g, b) | (a << 24);
	}

	// A CSM1 CLUT of 256 entries in its 16 x 16 rectangle: each pair of rows
	// holds 32 entries, 0-7 and 16-23 in the first, 8-15 and 24-31 in the
	// second.
	uint32_t Csm1Entry(uint32_t x, uint32_t y)
	{
		return (y / 2) * 32 + (y % 2) * 8 + (x / 8) * 16 + (x % 8);
	}

	// CLUT colours, one a set, by entry.
	uint32_t ClutColour32(uint32_t set, uint32_t entry)
	{
		return Rgba((entry * 3 + set * 0x40) & 0xFF, 0xFF - entry, (entry * 7) & 0xFF);
	}

	uint16_t ClutColour16(uint32_t entry)
	{
		return static_cast<uint16_t>((entry & 31) | (((entry >> 1) & 31) << 5) | ((31 - (entry & 31)) << 10) | 0x8000);
	}

	uint32_t ClutColour16Rgb(uint32_t entry)
	{
		return Rgb((entry & 31) << 3, ((entry >> 1) & 31) << 3, (31 - (entry & 31)) << 3);
	}

	class GSH_OpenGLTextureTest : public GSH_OpenGLTest
	{
	protected:
		// A host-to-local transfer of the bytes into a rectangle.
		void Upload(uint32_t dbp, uint32_t dbw, uint32_t dpsm, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
		            const std::vector<uint8_t>& data)
		{
			Draw({{CGSHandler::GS_REG_BITBLTBUF, (static_cast<uint64_t>(dbp) << 32) |
			                                         (static_cast<uint64_t>(dbw) << 48) |
			                                         (static_cast<uint64_t>(dpsm) << 56)},
			      {CGSHandler::GS_REG_TRXPOS, (static_cast<uint64_t>(x) << 32) | (static_cast<uint64_t>(y) << 48)},
			      {CGSHandler::GS_REG_TRXREG, width | (static_cast<uint64_t>(height) << 32)},
			      {CGSHandler::GS_REG_TRXDIR, 0}});
			m_gs->SendImage(data.data(), static_cast<uint32_t>(data.size()));
		}

		// A 256-entry CSM1 CLUT of a colour set at cbp.
		void UploadClut256(uint32_t cbp, uint32_t set)
		{
			std::vector<uint32_t> clut(256);
			for(uint32_t y = 0; y < 16; y++)
			{
				for(uint32_t x = 0; x < 16; x++)
				{
					clut[y * 16 + x] = ClutColour32(set, Csm1Entry(x, y));
				}
			}
			Upload(cbp, 1, PSMCT32, 0, 0, 16, 16, Bytes(clut));
		}

		// A 16-entry CSM1 CLUT: 8 x 2 pixels, entry y × 8 + x.
		void UploadClut16(uint32_t cbp, uint32_t set)
		{
			std::vector<uint32_t> clut(16);
			for(uint32_t i = 0; i < 16; i++)
			{
				clut[i] = ClutColour32(set, i);
			}
			Upload(cbp, 1, PSMCT32, 0, 0, 8, 2, Bytes(clut));
		}

		// 16 x 4 PSMT8 texels at 0x200, index y × 16 + x.
		void UploadT8Texture(uint32_t offset = 0)
		{
			std::vector<uint8_t> indices(64);
			for(uint32_t i = 0; i < 64; i++)
			{
				indices[i] = static_cast<uint8_t>(i + offset);
			}
			Upload(0x200, 2, PSMT8, 0, 0, 16, 4, indices);
		}

		TEX0 T8Texture(uint32_t cbp = 0x300)
		{
			TEX0 tex0;
			tex0.tbp = 0x200;
			tex0.tbw = 2;
			tex0.psm = PSMT8;
			tex0.tw = 4;
			tex0.th = 2;
			tex0.cbp = cbp;
			tex0.cld = 1;
			return tex0;
		}

		// 4 x 4 PSMT4 texels at 0x200, index y × 4 + x.
		void UploadT4Texture()
		{
			std::vector<uint8_t> nibbles(8);
			for(uint32_t i = 0; i < 8; i++)
			{
				nibbles[i] = static_cast<uint8_t>((i * 2) | ((i * 2 + 1) << 4));
			}
			Upload(0x200, 1, PSMT4, 0, 0, 4, 4, nibbles);
		}

		TEX0 T4Texture(uint32_t cbp, uint32_t csa, uint32_t cld)
		{
			TEX0 tex0;
			tex0.tbp = 0x200;
			tex0.psm = PSMT4;
			tex0.cbp = cbp;
			tex0.csa = csa;
			tex0.cld = cld;
			return tex0;
		}

		void ExpectT8Colours(uint32_t set, uint32_t offset = 0)
		{
			for(uint32_t y = 0; y < 4; y++)
			{
				for(uint32_t x = 0; x < 16; x++)
				{
					uint32_t entry = (y * 16 + x + offset) & 0xFF;
					ASSERT_EQ(PixelRgb(10 + x, 10 + y), ClutColour32(set, entry) & 0xFFFFFF)
					    << "texel " << x << ", " << y;
				}
			}
		}

		// The 4 x 4 at (10, 10) shows entries 0-15 of a colour set.
		void ExpectT4Colours(uint32_t set)
		{
			for(uint32_t i = 0; i < 16; i++)
			{
				ASSERT_EQ(PixelRgb(10 + i % 4, 10 + i / 4), ClutColour32(set, i) & 0xFFFFFF) << "texel " << i;
			}
		}

		// 4 x 4 PSMCT32 texels at 0x100.
		std::vector<uint32_t> UploadCt32Texture(uint32_t seed = 0)
		{
			std::vector<uint32_t> texels(16);
			for(uint32_t j = 0; j < 4; j++)
			{
				for(uint32_t i = 0; i < 4; i++)
				{
					texels[j * 4 + i] = Rgba(0x10 + i * 0x20 + seed, 0x08 + j * 0x30, 0xF0 - (i + j) * 0x11);
				}
			}
			Upload(0x100, 1, PSMCT32, 0, 0, 4, 4, Bytes(texels));
			return texels;
		}

		uint32_t Cached(uint64_t tex0)
		{
			uint32_t name = 0;
			m_gs->RunOnGSThread([&]() { name = m_gs->FindCachedTexture(tex0); });
			return name;
		}

		bool IsTexture(uint32_t name)
		{
			bool result = false;
			m_gs->RunOnGSThread([&]() { result = glIsTexture(name) == GL_TRUE; });
			return result;
		}

		GLint TextureParameter(uint32_t name, GLenum parameter)
		{
			GLint value = 0;
			m_gs->RunOnGSThread(
			    [&]()
			    {
				    glBindTexture(GL_TEXTURE_2D, name);
				    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
				    glBindTexture(GL_TEXTURE_2D, 0);
			    });
			return value;
		}

		GLint TextureLevelParameter(uint32_t name, GLenum parameter)
		{
			GLint value = 0;
			m_gs->RunOnGSThread(
			    [&]()
			    {
				    glBindTexture(GL_TEXTURE_2D, name);
				    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
				    glBindTexture(GL_TEXTURE_2D, 0);
			    });
			return value;
		}

		// The frame a 640 x 448 display shows: 640 PSMCT32 pixels a row at fbp.
		void SetFrame(uint32_t fbp)
		{
			Draw({{CGSHandler::GS_REG_FRAME_1, fbp | (10 << 16)}});
		}
	};
}

TEST_F(GSH_OpenGLTextureTest, Psmct32TextureReadsBackExactly)
{
	auto texels = UploadCt32Texture();
	TEX0 tex0;
	tex0.tbp = 0x100;
	// TFX 1: the texels alone, whatever the vertex colour.
	Draw(Join({Tex0(tex0)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4, 0, Rgbaq(0, 0, 0, 0x80))));
	for(uint32_t j = 0; j < 4; j++)
	{
		for(uint32_t i = 0; i < 4; i++)
		{
			EXPECT_EQ(PixelRgb(10 + i, 10 + j), texels[j * 4 + i] & 0xFFFFFF) << "texel " << i << ", " << j;
		}
	}
	EXPECT_EQ(PixelRgb(14, 10), 0u);
	EXPECT_EQ(PixelRgb(9, 10), 0u);
	EXPECT_EQ(PixelRgb(10, 14), 0u);
}

TEST_F(GSH_OpenGLTextureTest, Psmt8TextureGoesThroughItsClut)
{
	UploadT8Texture();
	// A 32-bit CLUT.
	UploadClut256(0x300, 0);
	Draw(Join({Tex0(T8Texture())}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4)));
	ExpectT8Colours(0);

	// A 16-bit one.
	std::vector<uint16_t> clut(256);
	for(uint32_t y = 0; y < 16; y++)
	{
		for(uint32_t x = 0; x < 16; x++)
		{
			clut[y * 16 + x] = ClutColour16(Csm1Entry(x, y));
		}
	}
	Upload(0x340, 1, PSMCT16, 0, 0, 16, 16, Bytes(clut));
	TEX0 tex0 = T8Texture(0x340);
	tex0.cpsm = PSMCT16;
	m_gs->Clear();
	Draw(Join({Tex0(tex0)}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4)));
	for(uint32_t y = 0; y < 4; y++)
	{
		for(uint32_t x = 0; x < 16; x++)
		{
			ASSERT_EQ(PixelRgb(10 + x, 10 + y), ClutColour16Rgb(y * 16 + x)) << "texel " << x << ", " << y;
		}
	}
}

TEST_F(GSH_OpenGLTextureTest, ClutRewriteChangesTheColours)
{
	UploadT8Texture();
	UploadClut256(0x300, 0);
	auto sprite = Join({Tex0(T8Texture())}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4));
	Draw(sprite);
	ExpectT8Colours(0);
	// Same TEX0, same texels; only the CLUT's memory changes.
	UploadClut256(0x300, 1);
	Draw(sprite);
	ExpectT8Colours(1);
}

TEST_F(GSH_OpenGLTextureTest, Psmt4TextureTakesSixteenEntries)
{
	UploadT4Texture();
	UploadClut16(0x300, 2);
	Draw(Join({Tex0(T4Texture(0x300, 0, 1))}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	ExpectT4Colours(2);

	// A 16-bit one, from 8 x 2 PSMCT16 pixels.
	std::vector<uint16_t> clut(16);
	for(uint32_t i = 0; i < 16; i++)
	{
		clut[i] = ClutColour16(i * 5);
	}
	Upload(0x340, 1, PSMCT16, 0, 0, 8, 2, Bytes(clut));
	TEX0 tex0 = T4Texture(0x340, 0, 1);
	tex0.cpsm = PSMCT16;
	Draw(Join({Tex0(tex0)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	for(uint32_t i = 0; i < 16; i++)
	{
		ASSERT_EQ(PixelRgb(10 + i % 4, 10 + i / 4), ClutColour16Rgb(i * 5)) << "texel " << i;
	}

	// CSM2: 16 PSMCT16 pixels of the row COV from COU × 16 in a buffer of
	// width CBW. Here row 3 from x = 32 of a 128-pixel buffer.
	std::vector<uint16_t> row(16);
	for(uint32_t i = 0; i < 16; i++)
	{
		row[i] = ClutColour16(i * 3 + 1);
	}
	Upload(0x380, 2, PSMCT16, 32, 3, 16, 1, Bytes(row));
	tex0 = T4Texture(0x380, 0, 1);
	tex0.cpsm = PSMCT16;
	tex0.csm = 1;
	Draw(Join({{CGSHandler::GS_REG_TEXCLUT, 2 | (2 << 6) | (3 << 12)}, Tex0(tex0)},
	          TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	for(uint32_t i = 0; i < 16; i++)
	{
		ASSERT_EQ(PixelRgb(10 + i % 4, 10 + i / 4), ClutColour16Rgb(i * 3 + 1)) << "texel " << i;
	}
}

TEST_F(GSH_OpenGLTextureTest, ClutsSitSideBySideAtTheirOffsets)
{
	UploadT4Texture();
	UploadClut16(0x300, 0);
	UploadClut16(0x304, 1);
	auto draw = [&](uint32_t cbp, uint32_t csa, uint32_t cld)
	{ Draw(Join({Tex0(T4Texture(cbp, csa, cld))}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4))); };
	// Loaded at entries 0-15, then at 16-31.
	draw(0x300, 0, 1);
	ExpectT4Colours(0);
	draw(0x304, 1, 1);
	ExpectT4Colours(1);
	// Without a load each offset still holds its own.
	draw(0x300, 0, 0);
	ExpectT4Colours(0);
	draw(0x304, 1, 0);
	ExpectT4Colours(1);
}

TEST_F(GSH_OpenGLTextureTest, EveryLoadingClutModeLoads)
{
	UploadT4Texture();
	UploadClut16(0x300, 3);
	// CLD 2 to 5 load too (they only add bookkeeping of the base); 0 uses
	// the buffer as it is, still empty here.
	for(uint32_t cld : {0u, 1u, 2u, 3u, 4u, 5u})
	{
		m_gs->RunOnGSThread([&]() { memset(&m_gs->m_clut, 0, sizeof(m_gs->m_clut)); });
		m_gs->Clear();
		Draw(Join({Tex0(T4Texture(0x300, 0, cld))}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
		if(cld == 0)
		{
			EXPECT_EQ(PixelRgb(11, 11), 0u);
		}
		else
		{
			ExpectT4Colours(3);
		}
	}
}

TEST_F(GSH_OpenGLTextureTest, RegionModesPickTheirTexels)
{
	// 16 x 1 texels, each its own colour.
	std::vector<uint32_t> texels(16);
	for(uint32_t i = 0; i < 16; i++)
	{
		texels[i] = Rgba(i * 16 + 8, 0x40, 0xFF - i * 16);
	}
	Upload(0x100, 1, PSMCT32, 0, 0, 16, 1, Bytes(texels));
	TEX0 tex0;
	tex0.tbp = 0x100;
	tex0.tw = 4;
	tex0.th = 0;

	struct CASE
	{
		uint32_t wms;
		uint32_t minu;
		uint32_t maxu;
		uint32_t (*texel)(uint32_t);
	};
	const CASE cases[] = {
	    // Region repeat with a mask of 2^k - 1 and a fix outside it.
	    {3, 3, 4, [](uint32_t u) { return (u & 3) | 4; }},
	    {3, 7, 8, [](uint32_t u) { return (u & 7) | 8; }},
	    // Other masks, bit by bit.
	    {3, 12, 1, [](uint32_t u) { return (u & 12) | 1; }},
	    {3, 5, 2, [](uint32_t u) { return (u & 5) | 2; }},
	    // Region clamp.
	    {2, 2, 5, [](uint32_t u) { return std::min(std::max(u, 2u), 5u); }},
	};
	for(const auto& c : cases)
	{
		m_gs->Clear();
		Draw(Join({Tex0(tex0), Clamp(c.wms, c.minu, c.maxu)}, TexturedSprite(10, 10, 26, 11, 0, 0, 16, 1)));
		for(uint32_t u = 0; u < 16; u++)
		{
			ASSERT_EQ(PixelRgb(10 + u, 10), texels[c.texel(u)] & 0xFFFFFF)
			    << "WMS " << c.wms << " MINU " << c.minu << " MAXU " << c.maxu << " u " << u;
		}
	}

	// Modulated by the vertex colour: 0x40 doubled is half.
	tex0.tfx = 0;
	Draw(Join({Tex0(tex0), Clamp(3, 3, 4)}, TexturedSprite(10, 20, 26, 21, 0, 0, 16, 1, 0, Rgbaq(0x40, 0x40, 0x40))));
	for(uint32_t u = 0; u < 16; u++)
	{
		uint32_t texel = texels[(u & 3) | 4];
		uint32_t expected = 0;
		for(int shift = 0; shift < 24; shift += 8)
		{
			expected |= ((((texel >> shift) & 0xFF) * 0x80 + 127) / 255) << shift;
		}
		ASSERT_TRUE(Near(PixelRgb(10 + u, 20), expected)) << "u " << u;
	}

	// An untextured primitive after it keeps its own colour.
	Draw({Prim(SPRITE), Rgbaq(0x40, 0x20, 0x10), Xyz2(40, 40), Xyz2(50, 50)});
	EXPECT_EQ(PixelRgb(45, 45), Rgb(0x80, 0x40, 0x20));
	EXPECT_EQ(GetGL<GLint>(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GSH_OpenGLTextureTest, WrapAndFilterFollowEveryUse)
{
	// 4 x 1 texels drawn over 8 pixels: repeated, or the last one clamped.
	std::vector<uint32_t> texels = {Rgba(0x11, 0, 0), Rgba(0x22, 0, 0), Rgba(0x33, 0, 0), Rgba(0x44, 0, 0)};
	Upload(0x100, 1, PSMCT32, 0, 0, 4, 1, Bytes(texels));
	TEX0 tex0;
	tex0.tbp = 0x100;
	tex0.th = 0;
	for(uint32_t wms : {1u, 0u, 1u})
	{
		m_gs->Clear();
		Draw(Join({Tex0(tex0), Clamp(wms, 0, 0)}, TexturedSprite(10, 10, 18, 11, 0, 0, 8, 1)));
		for(uint32_t x = 4; x < 8; x++)
		{
			uint32_t expected = (wms == 1) ? texels[3] : texels[x - 4];
			ASSERT_EQ(PixelRgb(10 + x, 10), expected & 0xFFFFFF) << "WMS " << wms << " x " << x;
		}
	}
	uint32_t name = Cached(tex0.Value());
	ASSERT_NE(name, 0u);
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_MAG_FILTER), GL_NEAREST);

	// MMAG 1 on the same texture; MMIN 5 (a mipmap filter, no mip levels)
	// samples level 0 linearly instead of leaving the texture unused.
	Draw(Join({Tex0(tex0), Clamp(0, 0, 0), {CGSHandler::GS_REG_TEX1_1, (1 << 5) | (5 << 6)}},
	          TexturedSprite(10, 10, 14, 11, 0, 0, 4, 1, 0, Rgbaq(0, 0, 0))));
	EXPECT_EQ(Cached(tex0.Value()), name);
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_WRAP_S), GL_REPEAT);
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
	EXPECT_NE(PixelRgb(11, 10), 0u);

	// The settings force bilinear filters.
	SetPreference(CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES, true);
	m_gs->LoadSettings();
	Draw(Join({{CGSHandler::GS_REG_TEX1_1, 0}}, TexturedSprite(10, 10, 14, 11, 0, 0, 4, 1)));
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
	EXPECT_EQ(TextureParameter(name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
}

TEST_F(GSH_OpenGLTextureTest, CacheFindsTexturesUntilTheirMemoryChanges)
{
	UploadCt32Texture();
	TEX0 tex0;
	tex0.tbp = 0x100;
	auto sprite = Join({Tex0(tex0)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4));
	Draw(sprite);
	uint32_t first = Cached(tex0.Value());
	ASSERT_NE(first, 0u);

	// A transfer elsewhere leaves it.
	Upload(0x1000, 1, PSMCT32, 0, 0, 4, 4, std::vector<uint8_t>(64, 0x55));
	EXPECT_EQ(Cached(tex0.Value()), first);
	// One into its texels drops it; the next use makes it again.
	auto texels = UploadCt32Texture(1);
	EXPECT_EQ(Cached(tex0.Value()), 0u);
	Draw(sprite);
	EXPECT_NE(Cached(tex0.Value()), 0u);
	EXPECT_EQ(PixelRgb(10, 10), texels[0] & 0xFFFFFF);

	// A transfer over more than its whole range (pages 6 to 9 around its
	// page 8) drops it too.
	Draw(sprite);
	ASSERT_NE(Cached(tex0.Value()), 0u);
	Upload(0xC0, 1, PSMCT32, 0, 0, 64, 128, std::vector<uint8_t>(64 * 128 * 4, 0x33));
	EXPECT_EQ(Cached(tex0.Value()), 0u);
}

TEST_F(GSH_OpenGLTextureTest, IndexedTextureIsFoundAgainByItsChecksum)
{
	UploadT8Texture();
	UploadClut256(0x300, 0);
	TEX0 tex0 = T8Texture();
	auto sprite = Join({Tex0(tex0)}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4));
	Draw(sprite);
	uint32_t first = Cached(tex0.Value());
	ASSERT_NE(first, 0u);

	// Texels rewritten, then written back as they were: the next use
	// converts again and finds the same GL texture.
	UploadT8Texture(1);
	EXPECT_EQ(Cached(tex0.Value()), 0u);
	UploadT8Texture();
	Draw(sprite);
	EXPECT_EQ(Cached(tex0.Value()), first);
	ExpectT8Colours(0);

	// A CLUT rewrite drops it.
	UploadClut256(0x300, 1);
	EXPECT_EQ(Cached(tex0.Value()), 0u);
}

TEST_F(GSH_OpenGLTextureTest, ClutTakenFromTheBufferIsCheckedAtEveryUse)
{
	UploadT4Texture();
	UploadClut16(0x300, 0);
	UploadClut16(0x340, 1);
	auto draw = [&](uint32_t cbp, uint32_t cld)
	{ Draw(Join({Tex0(T4Texture(cbp, 0, cld))}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4))); };
	draw(0x300, 1);
	// CLD 0: whatever the buffer holds.
	draw(0x3C0, 0);
	ExpectT4Colours(0);
	// Another CLUT loaded at the same offset; the CLD 0 texture follows.
	draw(0x340, 1);
	draw(0x3C0, 0);
	ExpectT4Colours(1);
}

TEST_F(GSH_OpenGLTextureTest, CachedTexturesStillLoadTheirClut)
{
	UploadT4Texture();
	UploadClut16(0x300, 0);
	UploadClut16(0x340, 1);
	auto draw = [&](uint32_t cbp, uint32_t cld)
	{ Draw(Join({Tex0(T4Texture(cbp, 0, cld))}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4))); };
	draw(0x300, 1);
	draw(0x340, 1);
	// Found in the cache, the first loads its CLUT again for the CLD 0
	// texture after it.
	draw(0x300, 1);
	draw(0x3C0, 0);
	ExpectT4Colours(0);

	// So does a PSMT8 texture whose 256 entries a 16-entry load overwrote.
	// (Its texels share the memory of the PSMT4 ones; only its CLUT counts.)
	UploadT8Texture();
	UploadT4Texture();
	UploadClut256(0x380, 2);
	auto drawT8 = [&]() { Draw(Join({Tex0(T8Texture(0x380))}, TexturedSprite(10, 20, 26, 24, 0, 0, 16, 4))); };
	drawT8();
	draw(0x340, 1);
	drawT8();
	draw(0x3C0, 0);
	ExpectT4Colours(2);
}

TEST_F(GSH_OpenGLTextureTest, Csm2TexturesDependOnTexclut)
{
	Upload(0x380, 2, PSMCT16, 0, 0, 16, 2, Bytes(std::vector<uint16_t>(32, ClutColour16(1))));
	UploadT4Texture();
	TEX0 tex0 = T4Texture(0x380, 0, 1);
	tex0.cpsm = PSMCT16;
	tex0.csm = 1;
	Draw(Join({{CGSHandler::GS_REG_TEXCLUT, 2}, Tex0(tex0)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	uint32_t name = Cached(tex0.Value());
	ASSERT_NE(name, 0u);
	Draw({{CGSHandler::GS_REG_TEXCLUT, 2 | (1 << 12)}});
	EXPECT_EQ(Cached(tex0.Value()), 0u);
	Draw({{CGSHandler::GS_REG_TEXCLUT, 2}});
	EXPECT_EQ(Cached(tex0.Value()), name);
}

TEST_F(GSH_OpenGLTextureTest, TheLeastRecentlyUsedEntryGoesFirst)
{
	TEX0 tex0;
	tex0.tw = 0;
	tex0.th = 0;
	std::vector<uint32_t> names;
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    for(uint32_t i = 0; i < 257; i++)
		    {
			    tex0.tbp = i * 4;
			    names.push_back(m_gs->LoadTexture(tex0.Value(), 0, 0));
		    }
	    });
	// 256 entries: the first texture made way for the 257th.
	tex0.tbp = 0;
	EXPECT_EQ(Cached(tex0.Value()), 0u);
	EXPECT_FALSE(IsTexture(names[0]));
	tex0.tbp = 4;
	EXPECT_EQ(Cached(tex0.Value()), names[1]);
	tex0.tbp = 256 * 4;
	EXPECT_EQ(Cached(tex0.Value()), names[256]);
	EXPECT_TRUE(IsTexture(names[256]));
}

TEST_F(GSH_OpenGLTextureTest, LoadedStateDropsEveryTexture)
{
	UploadCt32Texture();
	TEX0 tex0;
	tex0.tbp = 0x100;
	Draw(Join({Tex0(tex0)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	ASSERT_NE(Cached(tex0.Value()), 0u);

	Framework::CZipArchiveWriter writer;
	m_gs->SaveState(writer);
	Framework::CMemStream stream;
	writer.Write(stream);
	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);
	m_gs->LoadState(reader);
	m_gs->Sync();
	EXPECT_EQ(Cached(tex0.Value()), 0u);
}

TEST_F(GSH_OpenGLTextureTest, TextureWiderThanItsBufferIsDroppedByTransfersIntoIt)
{
	// TBW 0: every row of the 16 x 16 texels is in the first page.
	std::vector<uint32_t> texels(256, Rgba(0x20, 0x40, 0x60));
	Upload(0x180, 1, PSMCT32, 0, 0, 16, 16, Bytes(texels));
	TEX0 tex0;
	tex0.tbp = 0x180;
	tex0.tbw = 0;
	tex0.tw = 4;
	tex0.th = 4;
	auto sprite = Join({Tex0(tex0)}, TexturedSprite(10, 10, 26, 26, 0, 0, 16, 16));
	Draw(sprite);
	EXPECT_EQ(PixelRgb(20, 20), Rgb(0x20, 0x40, 0x60));
	Upload(0x180, 1, PSMCT32, 0, 0, 16, 16, Bytes(std::vector<uint32_t>(256, Rgba(0x60, 0x40, 0x20))));
	Draw(sprite);
	EXPECT_EQ(PixelRgb(20, 20), Rgb(0x60, 0x40, 0x20));
}

TEST_F(GSH_OpenGLTextureTest, Tex2SetsTheClutEvenInSkippedFrames)
{
	UploadT8Texture();
	UploadClut256(0x300, 0);
	UploadClut256(0x340, 1);
	Draw(Join({Tex0(T8Texture(0x300))}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4)));
	ExpectT8Colours(0);

	m_gs->SetDrawingEnabled(false);
	// PSM and the CLUT fields come from TEX2.
	uint64_t tex2 = (static_cast<uint64_t>(PSMT8) << 20) | (static_cast<uint64_t>(0x340) << 37) | (1ULL << 61);
	Draw({{CGSHandler::GS_REG_TEX2_1, tex2}});
	m_gs->SetDrawingEnabled(true);
	Draw(TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4));
	ExpectT8Colours(1);
}

TEST_F(GSH_OpenGLTextureTest, TextureAlphaFollowsTccAndTexa)
{
	// A background, then a blended texture over it: (Cs - Cd) × As + Cd.
	auto background = [&]()
	{
		m_gs->Clear();
		Draw({Alpha(0, 1, 0, 1), Prim(SPRITE), Rgbaq(0x20, 0x40, 0x60), Xyz2(0, 0), Xyz2(40, 40)});
	};
	const uint32_t backgroundRgb = Rgb(0x40, 0x80, 0xC0);
	auto sprite = TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4, ABE);

	// PSMCT32 texels with alpha 0: TCC 1 uses it, TCC 0 the vertex's.
	Upload(0x100, 1, PSMCT32, 0, 0, 4, 4, Bytes(std::vector<uint32_t>(16, Rgba(0xFF, 0, 0, 0))));
	TEX0 tex0;
	tex0.tbp = 0x100;
	tex0.tfx = 0;
	background();
	Draw(Join({Tex0(tex0)}, sprite));
	EXPECT_EQ(PixelRgb(11, 11), backgroundRgb);
	tex0.tcc = 0;
	background();
	Draw(Join({Tex0(tex0)}, sprite));
	EXPECT_EQ(PixelRgb(11, 11), Rgb(0xFF, 0, 0));

	// PSMCT16: TA1 for texels with bit 15, TA0 for the others.
	struct CASE
	{
		uint16_t texel;
		uint32_t ta0;
		uint32_t ta1;
		bool opaque;
	};
	const CASE cases[] = {
	    {0x001F, 0x80, 0x80, true},
	    {0x001F, 0x00, 0x80, false},
	    {0x801F, 0x00, 0x80, true},
	    {0x801F, 0x80, 0x00, false},
	};
	tex0.psm = PSMCT16;
	tex0.tcc = 1;
	for(const auto& c : cases)
	{
		Upload(0x100, 1, PSMCT16, 0, 0, 4, 4, Bytes(std::vector<uint16_t>(16, c.texel)));
		background();
		Draw(Join({Texa(c.ta0, c.ta1), Tex0(tex0)}, sprite));
		uint32_t expected = c.opaque ? Rgb(0xF8, 0, 0) : backgroundRgb;
		// The GL's 5-bit conversion may round 31 up to 255.
		EXPECT_TRUE(Near(PixelRgb(11, 11), expected, 7)) << "texel " << c.texel << " TA0 " << c.ta0 << " TA1 " << c.ta1;
	}
}

TEST_F(GSH_OpenGLTextureTest, Psmct24TextureTakesItsColours)
{
	std::vector<uint8_t> pixels;
	for(uint32_t i = 0; i < 16; i++)
	{
		pixels.push_back(static_cast<uint8_t>(i * 16));
		pixels.push_back(0x55);
		pixels.push_back(static_cast<uint8_t>(0xFF - i));
	}
	Upload(0x100, 1, PSMCT24, 0, 0, 4, 4, pixels);
	TEX0 tex0;
	tex0.tbp = 0x100;
	tex0.psm = PSMCT24;
	Draw(Join({Tex0(tex0)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	for(uint32_t i = 0; i < 16; i++)
	{
		EXPECT_EQ(PixelRgb(10 + i % 4, 10 + i / 4), Rgb(i * 16, 0x55, 0xFF - i)) << "texel " << i;
	}
}

TEST_F(GSH_OpenGLTextureTest, GuestSizesAndOffsetsStayInTheBuffers)
{
	// TW and TH of 15 make a 1024 x 1024 texture, not 32768 x 32768.
	TEX0 tex0;
	tex0.tw = 15;
	tex0.th = 15;
	Draw(Join({Tex0(tex0)}, TexturedSprite(0, 0, 64, 64, 0, 0, 64, 64)));
	uint32_t name = Cached(tex0.Value());
	ASSERT_NE(name, 0u);
	EXPECT_EQ(TextureLevelParameter(name, GL_TEXTURE_WIDTH), 1024);
	EXPECT_EQ(TextureLevelParameter(name, GL_TEXTURE_HEIGHT), 1024);

	// CSA 31 without a load: the last 16 entries of the 16-bit CLUT, and of
	// the 32-bit one (its CSA has four bits).
	UploadT4Texture();
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    for(uint32_t i = 0; i < 16; i++)
		    {
			    m_gs->m_clut.entries16[496 + i] = ClutColour16(i);
		    }
	    });
	TEX0 t4 = T4Texture(0, 31, 0);
	t4.cpsm = PSMCT16;
	Draw(Join({Tex0(t4)}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	for(uint32_t i = 0; i < 16; i++)
	{
		ASSERT_EQ(PixelRgb(10 + i % 4, 10 + i / 4), ClutColour16Rgb(i)) << "texel " << i;
	}
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    for(uint32_t i = 0; i < 16; i++)
		    {
			    m_gs->m_clut.entries32[240 + i] = ClutColour32(3, i);
		    }
	    });
	Draw(Join({Tex0(T4Texture(0, 31, 0))}, TexturedSprite(10, 10, 14, 14, 0, 0, 4, 4)));
	ExpectT4Colours(3);

	// A CLUT format it can't read gives transparent black, not the texels
	// of another texture.
	UploadT8Texture();
	UploadClut256(0x300, 0);
	TEX0 t8 = T8Texture();
	Draw(Join({Tex0(t8)}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4)));
	t8.cpsm = CGsPixelFormats::PSMCT16S;
	Draw(Join({Tex0(t8)}, TexturedSprite(10, 10, 26, 14, 0, 0, 16, 4)));
	EXPECT_EQ(PixelRgb(15, 11), 0u);

	// Presented transfers are bounded too: 2048 x 2048 pixels and a row of
	// 4095.
	SetFrame(0);
	int flips = m_gs->flipCount;
	Upload(0, 32, PSMCT32, 0, 0, 2048, 2048, std::vector<uint8_t>(2048 * 2048 * 4, 0x7F));
	Upload(0, 32, PSMCT32, 0, 0, 4095, 1, std::vector<uint8_t>(4095 * 4, 0x3F));
	EXPECT_EQ(m_gs->flipCount, flips + 2);
	EXPECT_EQ(PixelRgb(5, 0), Rgb(0x3F, 0x3F, 0x3F));
	EXPECT_EQ(PixelRgb(5, 5), Rgb(0x7F, 0x7F, 0x7F));
}

TEST_F(GSH_OpenGLTextureTest, TransferIntoTheFrameIsPresented)
{
	SetFrame(0);
	// State a primitive left behind that would hide the picture.
	Draw({PixelTest(1, 0, 0, 1, 0), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
	int flips = m_gs->flipCount;
	std::vector<uint32_t> pixels(32);
	for(uint32_t i = 0; i < 32; i++)
	{
		pixels[i] = Rgba(i * 8, 0xFF - i * 8, 0x40);
	}
	// At its own corner of a 640-pixel buffer at the frame's base.
	Upload(0, 10, PSMCT32, 100, 50, 8, 4, Bytes(pixels));
	EXPECT_EQ(m_gs->flipCount, flips + 1);
	for(uint32_t i = 0; i < 32; i++)
	{
		ASSERT_EQ(PixelRgb(100 + i % 8, 50 + i / 8), pixels[i] & 0xFFFFFF) << "pixel " << i;
	}
	EXPECT_EQ(PixelRgb(108, 50), 0u);

	// 16-bit pixels are shown as their colours.
	Upload(0, 10, PSMCT16, 200, 60, 2, 1, Bytes(std::vector<uint16_t>{0x001F, 0x7C00}));
	EXPECT_EQ(m_gs->flipCount, flips + 2);
	EXPECT_EQ(PixelRgb(200, 60), Rgb(0xF8, 0, 0));
	EXPECT_EQ(PixelRgb(201, 60), Rgb(0, 0, 0xF8));
}

TEST_F(GSH_OpenGLTextureTest, TransferOutsideTheFrameIsNotPresented)
{
	// The frame at 512 KiB, 640 x 448 pixels of 32 bits.
	SetFrame(0x40);
	int flips = m_gs->flipCount;
	struct CASE
	{
		uint32_t dbp;
		uint32_t dpsm;
		bool presented;
	};
	const CASE cases[] = {
	    // Before the frame, and past its end (0x80000 + 0x118000).
	    {0x0, PSMCT32, false},
	    {0x2000, PSMCT32, false},
	    // Inside it.
	    {0x800, PSMCT32, true},
	    // Indices are no picture.
	    {0x800, PSMT8, false},
	};
	for(const auto& c : cases)
	{
		Upload(c.dbp, 10, c.dpsm, 0, 0, 8, 8, std::vector<uint8_t>(256, static_cast<uint8_t>(flips + 1)));
		EXPECT_EQ(m_gs->flipCount, flips + (c.presented ? 1 : 0)) << "DBP " << c.dbp << " DPSM " << c.dpsm;
		flips = m_gs->flipCount;
	}
	// Nothing is presented in a skipped frame.
	m_gs->SetDrawingEnabled(false);
	Upload(0x800, 10, PSMCT32, 0, 0, 8, 8, std::vector<uint8_t>(256, 0x10));
	m_gs->SetDrawingEnabled(true);
	EXPECT_EQ(m_gs->flipCount, flips);
}
