/*
 * Feeds lists of GS register writes to the OpenGL handler and checks the pixels drawn, the GL
 * state left behind or the messages printed. Registers keep their values from one Draw to the next
 * within a test, so later calls often repeat only what changes; Clear empties the picture between
 * parts. Xyz2 takes whole pixels and Xyz2Fixed sixteenths of one. GL state and handler internals
 * are read through the GS thread, and a changed preference needs LoadSettings before it counts.
 */
#include "tests/gs/GSH_OpenGLTestSupport.h"

using namespace GLTest;

namespace
{
	// Registered during static initialisation, before the tests run; GoogleTest takes ownership of
	// the environment and deletes it.
	const auto* g_environment = ::testing::AddGlobalTestEnvironment(new CGLEnvironment());
}

TEST_F(GSH_OpenGLTest, UntexturedSpriteShowsItsColourDoubled)
{
	Draw({Prim(SPRITE), Rgbaq(0x40, 0x80, 0xFF), Xyz2(10, 10), Xyz2(20, 20)});
	// Doubling stops at 0xFF: 0x40 gives 0x80, while 0x80 would give 0x100 and is clamped.
	EXPECT_EQ(PixelRgb(10, 10), Rgb(0x80, 0xFF, 0xFF));
	EXPECT_EQ(PixelRgb(19, 19), Rgb(0x80, 0xFF, 0xFF));
	// The second corner is exclusive: 10 to 20 covers pixels 10 to 19.
	EXPECT_EQ(PixelRgb(20, 20), 0u);
	EXPECT_EQ(PixelRgb(9, 15), 0u);
}

TEST_F(GSH_OpenGLTest, FlatTriangleShowsTheLastVertexColourRaw)
{
	Draw({Prim(TRIANGLE), Rgbaq(0x10, 0x20, 0x30), Xyz2(10, 10), Rgbaq(0x40, 0x50, 0x60), Xyz2(100, 10),
	      Rgbaq(0x70, 0x80, 0x90), Xyz2(10, 100)});
	// Without IIP the third vertex colours the whole triangle, and unlike a sprite's colour it is
	// not doubled.
	EXPECT_EQ(PixelRgb(30, 30), Rgb(0x70, 0x80, 0x90));

	// Gouraud: the centroid takes a third of each.
	m_gs->Clear();
	Draw({Prim(TRIANGLE, IIP), Rgbaq(0x30, 0x00, 0x00), Xyz2(0, 0), Rgbaq(0x00, 0x60, 0x00), Xyz2(300, 0),
	      Rgbaq(0x00, 0x00, 0x90), Xyz2(0, 300)});
	// The centroid is (300 / 3, 300 / 3) = (100, 100), and 0x30, 0x60 and 0x90 each shrink to a
	// third. The tolerance covers sampling at the pixel's centre, slightly off that point.
	EXPECT_TRUE(Near(PixelRgb(100, 100), Rgb(0x10, 0x20, 0x30), 2));
}

TEST_F(GSH_OpenGLTest, StripDrawsEachNewVertexWithTheTwoBefore)
{
	// a (0, 0), b (0, 100), c (100, 0), d (100, 100), e (200, 0): flat, so
	// each triangle shows its last vertex's colour.
	Draw({Prim(TRIANGLESTRIP), Rgbaq(1, 0, 0), Xyz2(0, 0), Rgbaq(2, 0, 0), Xyz2(0, 100), Rgbaq(0x30, 0, 0),
	      Xyz2(100, 0), Rgbaq(0, 0x40, 0), Xyz2(100, 100), Rgbaq(0, 0, 0x50), Xyz2(200, 0)});
	EXPECT_EQ(PixelRgb(33, 33), Rgb(0x30, 0, 0));  // (a, b, c)
	EXPECT_EQ(PixelRgb(66, 66), Rgb(0, 0x40, 0));  // (b, c, d)
	EXPECT_EQ(PixelRgb(133, 33), Rgb(0, 0, 0x50)); // (c, d, e)
	// Outside (c, d, e), whose long edge runs along x + y = 200; this point sums to 240.
	EXPECT_EQ(PixelRgb(150, 90), 0u);
}

TEST_F(GSH_OpenGLTest, FanKeepsItsFirstVertex)
{
	// Centre a (100, 100), then b (200, 100), c (100, 200), d (0, 100), e (100, 0).
	Draw({Prim(TRIANGLEFAN), Rgbaq(1, 0, 0), Xyz2(100, 100), Rgbaq(2, 0, 0), Xyz2(200, 100), Rgbaq(0x30, 0, 0),
	      Xyz2(100, 200), Rgbaq(0, 0x40, 0), Xyz2(0, 100), Rgbaq(0, 0, 0x50), Xyz2(100, 0)});
	EXPECT_EQ(PixelRgb(133, 133), Rgb(0x30, 0, 0)); // (a, b, c)
	EXPECT_EQ(PixelRgb(66, 133), Rgb(0, 0x40, 0));  // (a, c, d)
	EXPECT_EQ(PixelRgb(66, 66), Rgb(0, 0, 0x50));   // (a, d, e)
	// The fan is not closed from e back to b, so this quarter stays empty.
	EXPECT_EQ(PixelRgb(133, 66), 0u);
}

TEST_F(GSH_OpenGLTest, SecondVertexRegistersOnlyQueue)
{
	// XYZ3 moves the strip on without drawing. By the time the one XYZ2 arrives, a and b have been
	// pushed out, and only (c, d, e) appears.
	Draw({Prim(TRIANGLESTRIP), Rgbaq(1, 0, 0), Xyz3(0, 0), Rgbaq(2, 0, 0), Xyz3(0, 100), Rgbaq(0x30, 0, 0),
	      Xyz3(100, 0), Rgbaq(0, 0x40, 0), Xyz3(100, 100), Rgbaq(0, 0, 0x50), Xyz2(200, 0)});
	EXPECT_EQ(PixelRgb(33, 33), 0u);
	EXPECT_EQ(PixelRgb(66, 66), 0u);
	EXPECT_EQ(PixelRgb(133, 33), Rgb(0, 0, 0x50));
}

TEST_F(GSH_OpenGLTest, PointsAndLines)
{
	Draw({Prim(POINT), Rgbaq(0x10, 0x20, 0x30), Xyz2(5, 5), Xyz2(7, 5), Xyz2(9, 5)});
	EXPECT_EQ(PixelRgb(5, 5), Rgb(0x10, 0x20, 0x30));
	EXPECT_EQ(PixelRgb(7, 5), Rgb(0x10, 0x20, 0x30));
	EXPECT_EQ(PixelRgb(9, 5), Rgb(0x10, 0x20, 0x30));
	// The gap between the points shows that each is one pixel wide.
	EXPECT_EQ(PixelRgb(6, 5), 0u);

	// Four vertices, two lines along pixel centres.
	Draw({Prim(LINE), Rgbaq(0x40, 0x50, 0x60), Xyz2Fixed(10 * 16 + 8, 50 * 16 + 8), Xyz2Fixed(30 * 16 + 8, 50 * 16 + 8),
	      Xyz2Fixed(10 * 16 + 8, 60 * 16 + 8), Xyz2Fixed(30 * 16 + 8, 60 * 16 + 8)});
	EXPECT_EQ(PixelRgb(20, 50), Rgb(0x40, 0x50, 0x60));
	EXPECT_EQ(PixelRgb(20, 60), Rgb(0x40, 0x50, 0x60));
	// Halfway between (30, 50) and (10, 60): a strip would have joined those two vertices through
	// this pixel.
	EXPECT_EQ(PixelRgb(20, 55), 0u);

	// A strip joins each vertex to the one before.
	m_gs->Clear();
	Draw({Prim(LINESTRIP), Rgbaq(0x70, 0, 0), Xyz2Fixed(10 * 16 + 8, 50 * 16 + 8), Xyz2Fixed(30 * 16 + 8, 50 * 16 + 8),
	      Xyz2Fixed(30 * 16 + 8, 70 * 16 + 8)});
	EXPECT_EQ(PixelRgb(20, 50), Rgb(0x70, 0, 0));
	EXPECT_EQ(PixelRgb(30, 60), Rgb(0x70, 0, 0));
}

TEST_F(GSH_OpenGLTest, LinesAsQuads)
{
	SetPreference(CGSH_OpenGL::PREF_LINEASQUADS, true);
	// The preference is read here, so it must be set before this call.
	m_gs->LoadSettings();
	Draw({Prim(LINE), Rgbaq(0x40, 0x50, 0x60), Xyz2(10, 50), Xyz2(30, 50)});
	EXPECT_EQ(PixelRgb(20, 50), Rgb(0x40, 0x50, 0x60));
	// Bounds the thickness of the quad, which starts at row 50.
	EXPECT_EQ(PixelRgb(20, 52), 0u);
}

TEST_F(GSH_OpenGLTest, TexturedPointsAndLinesAreNotDrawn)
{
	// The point has TME, the line only FST; neither may leave a pixel.
	Draw({Prim(POINT, TME), Rgbaq(0x10, 0x20, 0x30), Xyz2(5, 5), Prim(LINE, FST), Xyz2Fixed(10 * 16 + 8, 50 * 16 + 8),
	      Xyz2Fixed(30 * 16 + 8, 50 * 16 + 8)});
	EXPECT_EQ(PixelRgb(5, 5), 0u);
	EXPECT_EQ(PixelRgb(20, 50), 0u);
}

TEST_F(GSH_OpenGLTest, ConstantAlphaBlendGivesHalfOfEach)
{
	// A background of 100 (50 doubled) on the left, black on the right.
	Draw({Prim(SPRITE), Rgbaq(50, 0, 0), Xyz2(0, 0), Xyz2(100, 100)});
	// (Cs - Cd) × 0x40 / 0x80 + Cd.
	Draw({Alpha(0, 1, 2, 1, 0x40), Prim(TRIANGLE, ABE), Rgbaq(200, 0, 0), Xyz2(0, 0), Xyz2(200, 0), Xyz2(0, 200)});
	// Cs is 200 and Cd 100, so (200 - 100) × 0.5 + 100 = 150. Over black, below, the same formula
	// gives 200 × 0.5 = 100, or 0x64.
	EXPECT_TRUE(Near(PixelRgb(20, 20), Rgb(150, 0, 0)));
	EXPECT_TRUE(Near(PixelRgb(120, 20), Rgb(0x64, 0, 0)));

	// ALPHA 0 is Cs itself, not the formula used last.
	Draw({Alpha(0, 0, 0, 0), Prim(TRIANGLE, ABE), Rgbaq(200, 0, 0), Xyz2(0, 0), Xyz2(200, 0), Xyz2(0, 200)});
	// Were the earlier formula still in use, the result would lie between Cs and the old pixel.
	EXPECT_EQ(PixelRgb(20, 20), Rgb(200, 0, 0));
}

TEST_F(GSH_OpenGLTest, ContextTwoTakesItsOwnRegisters)
{
	// The last argument of Alpha picks the second context. The first sprite has no CTXT, so
	// neither this formula nor the offset touches it.
	Draw({Alpha(0, 1, 2, 1, 0x40, 1),
	      {CGSHandler::GS_REG_XYOFFSET_2, (100 * 16) | (static_cast<uint64_t>(50 * 16) << 32)},
	      Prim(SPRITE),
	      Rgbaq(50, 0, 0),
	      Xyz2(0, 0),
	      Xyz2(100, 100),
	      Prim(SPRITE, ABE | CTXT),
	      Rgbaq(100, 0, 0),
	      Xyz2(100, 50),
	      Xyz2(120, 70)});
	// The second sprite lands at (0, 0)-(20, 20) and blends half of 200 over 100.
	EXPECT_TRUE(Near(PixelRgb(10, 10), Rgb(150, 0, 0)));
	// Outside the second sprite the background stays at 50 doubled.
	EXPECT_EQ(PixelRgb(30, 30), Rgb(100, 0, 0));
}

TEST_F(GSH_OpenGLTest, GequalDepthKeepsTheLargerZ)
{
	Draw({PixelTest(0, 0, 0, 1, 2), Zbuf(CGsPixelFormats::PSMZ16), Prim(TRIANGLE), Rgbaq(0x80, 0, 0),
	      Xyz2(0, 0, 0x9000), Xyz2(100, 0, 0x9000), Xyz2(0, 100, 0x9000)});
	// No depth test is set again here: the GEQUAL of the first Draw and its stored Z of 0x9000
	// both still apply, so 0x8000 is refused.
	Draw({Prim(TRIANGLE), Rgbaq(0, 0x80, 0), Xyz2(0, 0, 0x8000), Xyz2(100, 0, 0x8000), Xyz2(0, 100, 0x8000)});
	EXPECT_EQ(PixelRgb(20, 20), Rgb(0x80, 0, 0));
	Draw({Prim(TRIANGLE), Rgbaq(0, 0, 0x80), Xyz2(0, 0, 0xA000), Xyz2(100, 0, 0xA000), Xyz2(0, 100, 0xA000)});
	EXPECT_EQ(PixelRgb(20, 20), Rgb(0, 0, 0x80));
	// GREATER refuses an equal Z.
	Draw({PixelTest(0, 0, 0, 1, 3), Prim(TRIANGLE), Rgbaq(0x80, 0x80, 0), Xyz2(0, 0, 0xA000), Xyz2(100, 0, 0xA000),
	      Xyz2(0, 100, 0xA000)});
	// Under GEQUAL this triangle would have passed, since the stored Z is 0xA000 as well.
	EXPECT_EQ(PixelRgb(20, 20), Rgb(0, 0, 0x80));
}

TEST_F(GSH_OpenGLTest, LinearFogMixesTowardsTheFogColour)
{
	// Fog 64: a quarter of the colour, three quarters of the fog.
	Draw({{CGSHandler::GS_REG_FOGCOL, 0xFF0000},
	      Prim(TRIANGLE, FGE),
	      Rgbaq(0xFF, 0, 0),
	      Xyzf2(0, 0, 0, 64),
	      Xyzf2(100, 0, 0, 64),
	      Xyzf2(0, 100, 0, 64)});
	// FOGCOL holds blue in bits 16 to 23. Red keeps 0xFF / 4, about 0x40, and blue gets the
	// remaining 0xBF.
	EXPECT_TRUE(Near(PixelRgb(20, 20), Rgb(0x40, 0x00, 0xBF)));
	// XYZ2 takes the fog from FOG; 255 is no fog at all.
	Draw({{CGSHandler::GS_REG_FOG, 0xFFULL << 56},
	      Prim(TRIANGLE, FGE),
	      Rgbaq(0, 0xFF, 0),
	      Xyz2(200, 0),
	      Xyz2(300, 0),
	      Xyz2(200, 100)});
	// The fog value sits in the top byte of FOG, hence the shift by 56.
	EXPECT_TRUE(Near(PixelRgb(220, 20), Rgb(0, 0xFF, 0)));
	// Without FGE no fog is applied.
	Draw({Prim(TRIANGLE), Rgbaq(0xFF, 0, 0), Xyzf2(0, 200, 0, 0), Xyzf2(100, 200, 0, 0), Xyzf2(0, 300, 0, 0)});
	// A fog value of 0 would have given pure fog colour, so red proves that it was ignored.
	EXPECT_EQ(PixelRgb(20, 220), Rgb(0xFF, 0, 0));
}

TEST_F(GSH_OpenGLTest, AlphaTestComparesGsAlphas)
{
	// GEQUAL 0x80: alpha 0x7F fails, 0x80 passes.
	Draw(
	    {PixelTest(1, 5, 0x80, 0, 0), Prim(TRIANGLE), Rgbaq(0xFF, 0, 0, 0x7F), Xyz2(0, 0), Xyz2(100, 0), Xyz2(0, 100)});
	EXPECT_EQ(PixelRgb(20, 20), 0u);
	// Same test as before; only the vertex alpha goes up by one.
	Draw({Prim(TRIANGLE), Rgbaq(0xFF, 0, 0, 0x80), Xyz2(0, 0), Xyz2(100, 0), Xyz2(0, 100)});
	EXPECT_EQ(PixelRgb(20, 20), Rgb(0xFF, 0, 0));
	// A point's raw alpha 0x80 passes GEQUAL 0x80; 0x7F does not.
	Draw({Prim(POINT), Rgbaq(0, 0xFF, 0, 0x7F), Xyz2(200, 20), Rgbaq(0, 0xFF, 0, 0x80), Xyz2(202, 20)});
	EXPECT_EQ(PixelRgb(200, 20), 0u);
	EXPECT_EQ(PixelRgb(202, 20), Rgb(0, 0xFF, 0));
}

TEST_F(GSH_OpenGLTest, XyOffsetMovesVertices)
{
	// X offset in the low half, Y offset in the high half, both in sixteenths of a pixel. The
	// vertex (110, 60) therefore lands at (10, 10).
	Draw({{CGSHandler::GS_REG_XYOFFSET_1, (100 * 16) | (static_cast<uint64_t>(50 * 16) << 32)},
	      Prim(SPRITE),
	      Rgbaq(0x40, 0, 0),
	      Xyz2(110, 60),
	      Xyz2(120, 70)});
	EXPECT_EQ(PixelRgb(10, 10), Rgb(0x80, 0, 0));
	EXPECT_EQ(PixelRgb(19, 19), Rgb(0x80, 0, 0));
	EXPECT_EQ(PixelRgb(110, 60), 0u);
}

TEST_F(GSH_OpenGLTest, ViewportFollowsTheDisplay)
{
	// 2560 / 4 = 640 by 448.
	SetDisplay(2559, 3, 447);
	// Each SetDisplay argument is one less than its real value: (2559 + 1) / (3 + 1) = 640 and 447
	// + 1 = 448.
	EXPECT_EQ(m_gs->viewportWidth, 640);
	EXPECT_EQ(m_gs->viewportHeight, 448);
	Draw({Prim(SPRITE), Rgbaq(0x40, 0, 0), Xyz2(630, 440), Xyz2(640, 448)});
	// The last pixel of the window, so the display is mapped right up to its corner.
	EXPECT_EQ(PixelRgb(639, 447), Rgb(0x80, 0, 0));

	// Interlaced frame mode halves the height: 224 rows over 448 pixels.
	m_gs->SetCrtMode(true, 2, true);
	m_gs->Sync();
	m_gs->Clear();
	Draw({Prim(SPRITE), Rgbaq(0x40, 0, 0), Xyz2(0, 100), Xyz2(10, 101)});
	// Each of the 224 rows covers two window rows: row 100 fills 200 and 201.
	EXPECT_EQ(PixelRgb(5, 200), Rgb(0x80, 0, 0));
	EXPECT_EQ(PixelRgb(5, 201), Rgb(0x80, 0, 0));
	EXPECT_EQ(PixelRgb(5, 100), 0u);

	// The window follows the CRT mode.
	struct CASE
	{
		uint32_t mode;
		int height;
	};
	// The display heights used are 403, 428 and 402. They differ on each turn, and none equals the
	// expected window height, which can thus only follow from the mode.
	for(const auto& c : {CASE{3, 512}, CASE{28, 480}, CASE{2, 448}})
	{
		m_gs->SetCrtMode(false, c.mode, false);
		// A new display size makes it apply.
		SetDisplay(639, 0, 400 + c.mode);
		EXPECT_EQ(m_gs->viewportHeight, c.height) << "mode " << c.mode;
	}
}

TEST_F(GSH_OpenGLTest, OddFieldMovesUpHalfALine)
{
	m_gs->SetCrtMode(true, 2, true);
	m_gs->Sync();
	// Rows 10.5 to 11 over a 224-row display: window rows 21 to 22.
	Draw({Prim(SPRITE), Rgbaq(0x40, 0, 0), Xyz2Fixed(0, 168), Xyz2Fixed(160, 176)});
	EXPECT_EQ(PixelRgb(5, 21), Rgb(0x80, 0, 0));
	EXPECT_EQ(PixelRgb(5, 20), 0u);

	// Field bit set: half a line up.
	m_gs->WritePrivilegedRegister(CGSHandler::GS_CSR, 8);
	m_gs->Clear();
	Draw({Prim(SPRITE), Rgbaq(0x40, 0, 0), Xyz2Fixed(0, 168), Xyz2Fixed(160, 176)});
	// Half a line is 8 sixteenths: rows 10.5 to 11 become 10 to 10.5, which is window row 20.
	EXPECT_EQ(PixelRgb(5, 20), Rgb(0x80, 0, 0));
	EXPECT_EQ(PixelRgb(5, 21), 0u);
}

TEST_F(GSH_OpenGLTest, BlendFormulasMapOntoGlBlending)
{
	struct CASE
	{
		// Selectors of (A - B) × C + D. For a, b and d, 0 is Cs, 1 is Cd and 2 is zero; for c, 0
		// is As, 1 is Ad and 2 is FIX, where 0x80 counts as 1.0.
		uint32_t a, b, c, d, fix;
		GLenum source;
		GLenum destination;
		GLenum equation;
		// The expected GL constant alpha, FIX / 0x80; 0 means that it isn't checked.
		float constant;
	};
	// Some formulas collapse: (Cs - Cd) × 1 + Cd is just Cs, so FIX 0x80 needs no constant and
	// gives ONE and ZERO. When Cd comes first, as in (Cd - Cs) × FIX, the equation turns into a
	// reverse subtraction, here with 0x20 / 0x80 = 0.25.
	const CASE cases[] = {
	    {0, 0, 0, 0, 0, GL_ONE, GL_ZERO, GL_FUNC_ADD, 0},
	    {0, 1, 0, 1, 0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD, 0},
	    {0, 2, 2, 1, 0x80, GL_ONE, GL_ONE, GL_FUNC_ADD, 0},
	    {0, 1, 2, 1, 0x80, GL_ONE, GL_ZERO, GL_FUNC_ADD, 0},
	    {0, 1, 2, 1, 0x40, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_FUNC_ADD, 0.5f},
	    {1, 0, 2, 2, 0x20, GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_FUNC_REVERSE_SUBTRACT, 0.25f},
	    {0, 2, 0, 1, 0, GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD, 0},
	    {0, 2, 0, 2, 0, GL_SRC_ALPHA, GL_ZERO, GL_FUNC_ADD, 0},
	    {0, 1, 1, 1, 0, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_FUNC_ADD, 0},
	    {0, 2, 1, 1, 0, GL_DST_ALPHA, GL_ONE, GL_FUNC_ADD, 0},
	    // Cd × As.
	    {1, 2, 0, 2, 0, GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD, 0},
	    // A = B leaves D alone.
	    {1, 1, 0, 1, 0, GL_ZERO, GL_ONE, GL_FUNC_ADD, 0},
	    {2, 2, 1, 2, 0, GL_ZERO, GL_ZERO, GL_FUNC_ADD, 0},
	};
	for(const auto& c : cases)
	{
		// The tiny triangle is there to have the registers applied; the result is read from the GL
		// state, not from pixels.
		Draw({Alpha(c.a, c.b, c.c, c.d, c.fix), Prim(TRIANGLE, ABE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
		std::string formula = std::to_string(c.a) + std::to_string(c.b) + std::to_string(c.c) + std::to_string(c.d);
		EXPECT_EQ(GetGL<GLint>(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source)) << formula;
		EXPECT_EQ(GetGL<GLint>(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination)) << formula;
		EXPECT_EQ(GetGL<GLint>(GL_BLEND_EQUATION_RGB), static_cast<GLint>(c.equation)) << formula;
		if(c.constant != 0)
		{
			float color[4] = {};
			// The query fills four floats, so it goes through a lambda on the GS thread. It writes
			// to a local by reference, which relies on the call returning only after the lambda
			// has run.
			m_gs->RunOnGSThread([&]() { glGetFloatv(GL_BLEND_COLOR, color); });
			EXPECT_FLOAT_EQ(color[3], c.constant) << formula;
		}
		// Blending is on only around a primitive with ABE.
		EXPECT_EQ(GetGL<GLint>(GL_BLEND), GL_FALSE);
	}
}

TEST_F(GSH_OpenGLTest, UnknownBlendFormulaKeepsTheLastAndSaysSo)
{
	// Leaves a known formula, Cs × As + Cd, in the GL before the output is captured.
	Draw({Alpha(0, 2, 0, 1), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
	testing::internal::CaptureStdout();
	// C = FIX with FIX below 0x80 over D = Cd has no mapping.
	Draw({Alpha(0, 2, 2, 1, 0x40), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
	// Buffered text must be pushed out before the capture ends, or it would be missing from the
	// comparison.
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "GSH_OpenGL: Unknown color blending formula.\r\n");
	// Still the factors of the first formula.
	EXPECT_EQ(GetGL<GLint>(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
	EXPECT_EQ(GetGL<GLint>(GL_BLEND_DST_RGB), GL_ONE);
}

TEST_F(GSH_OpenGLTest, PixelTestsMapOntoGlTests)
{
	// Indexed by ATST. The GS order differs from that of the GL constants, so a table is needed
	// instead of an added offset.
	const GLenum alphaFunctions[] = {GL_NEVER, GL_ALWAYS, GL_LESS,    GL_LEQUAL,
	                                 GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
	for(uint32_t atst = 0; atst < 8; atst++)
	{
		Draw({PixelTest(1, atst, 0x40, 0, 0), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
		EXPECT_EQ(GetGL<GLint>(GL_ALPHA_TEST), GL_TRUE);
		EXPECT_EQ(GetGL<GLint>(GL_ALPHA_TEST_FUNC), static_cast<GLint>(alphaFunctions[atst])) << "ATST " << atst;
		// GS alphas reach the GL doubled; so does the reference.
		EXPECT_FLOAT_EQ(GetGL<float>(GL_ALPHA_TEST_REF), 128.0f / 255.0f);
	}
	Draw({PixelTest(1, 3, 0x80, 0, 0), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
	EXPECT_EQ(GetGL<GLint>(GL_ALPHA_TEST_FUNC), GL_LEQUAL);
	// 0x80 doubled is 256, which is clamped to 255 and so to 1.0.
	EXPECT_FLOAT_EQ(GetGL<float>(GL_ALPHA_TEST_REF), 1.0f);
	// Points keep their raw alpha, and so their reference.
	Draw({PixelTest(1, 3, 0x80, 0, 0), Prim(POINT), Xyz2(0, 0)});
	EXPECT_FLOAT_EQ(GetGL<float>(GL_ALPHA_TEST_REF), 128.0f / 255.0f);

	// Indexed by ZTST; a larger Z is nearer on the GS, hence GEQUAL and GREATER.
	const GLenum depthFunctions[] = {GL_NEVER, GL_ALWAYS, GL_GEQUAL, GL_GREATER};
	for(uint32_t ztst = 0; ztst < 4; ztst++)
	{
		Draw({PixelTest(0, 0, 0, 1, ztst), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
		EXPECT_EQ(GetGL<GLint>(GL_ALPHA_TEST), GL_FALSE);
		EXPECT_EQ(GetGL<GLint>(GL_DEPTH_TEST), GL_TRUE);
		EXPECT_EQ(GetGL<GLint>(GL_DEPTH_FUNC), static_cast<GLint>(depthFunctions[ztst])) << "ZTST " << ztst;
	}
	Draw({PixelTest(0, 0, 0, 0, 2), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)});
	// With ZTE at 0 the depth test goes off, whatever ZTST says.
	EXPECT_EQ(GetGL<GLint>(GL_DEPTH_TEST), GL_FALSE);
}

TEST_F(GSH_OpenGLTest, DepthScaleFollowsTheZBufferFormat)
{
	auto convert = [&](uint32_t z)
	{
		double result = 0;
		// Runs on the GS thread and hands its result back through the captured local.
		m_gs->RunOnGSThread([&]() { result = m_gs->ConvertZ(z); });
		return result;
	};
	// The new format is followed by a triangle, so the scale is checked after a primitive has used
	// it.
	auto useZbuf = [&](uint32_t psm) { Draw({Zbuf(psm), Prim(TRIANGLE), Xyz2(0, 0), Xyz2(1, 0), Xyz2(0, 1)}); };

	// 32768 after initialisation.
	EXPECT_DOUBLE_EQ(convert(0), -1.0);
	// The mapping is (z - scale) / scale: (16384 - 32768) / 32768 = -0.5.
	EXPECT_DOUBLE_EQ(convert(16384), -0.5);
	EXPECT_DOUBLE_EQ(convert(32768), 0.0);
	EXPECT_DOUBLE_EQ(convert(65536), 1.0);
	// Would be about 2.05 without the upper limit of 1.
	EXPECT_DOUBLE_EQ(convert(100000), 1.0);

	useZbuf(CGsPixelFormats::PSMZ32);
	EXPECT_DOUBLE_EQ(convert(0), -1.0);
	// The scale is now 2147483647, one less than 0x80000000, so the middle is not quite 0.
	EXPECT_DOUBLE_EQ(convert(0x80000000), 1.0 / 2147483647.0);
	EXPECT_DOUBLE_EQ(convert(0xFFFFFFFF), 1.0);
	EXPECT_DOUBLE_EQ(convert(128), (128.0 - 2147483647.0) / 2147483647.0);
	SetPreference(CGSH_OpenGL::PREF_FIXSMALLZVALUES, true);
	m_gs->LoadSettings();
	// With the preference on, 128 goes back to the scale of 32768, while 256 below keeps the
	// 32-bit one.
	EXPECT_DOUBLE_EQ(convert(128), (128.0 - 32768.0) / 32768.0);
	EXPECT_DOUBLE_EQ(convert(256), (256.0 - 2147483647.0) / 2147483647.0);

	// A 24-bit buffer gets a scale of its own.
	useZbuf(CGsPixelFormats::PSMZ24);
	// The scale is 0x800000, so 0xC00000 lies half of it above the middle and gives 0.5.
	EXPECT_DOUBLE_EQ(convert(0x800000), 0.0);
	EXPECT_DOUBLE_EQ(convert(0xC00000), 0.5);
	useZbuf(CGsPixelFormats::PSMZ16S);
	EXPECT_DOUBLE_EQ(convert(0x8000 + 0x4000), 0.5);
}

TEST_F(GSH_OpenGLTest, UnhandledPrimitiveTypeSaysSoAndDrawsNothing)
{
	testing::internal::CaptureStdout();
	// The valid PRIM comes first, so a handler that merely ignored type 7 would go on drawing
	// sprites over (50, 50). Two PRIM writes and four vertices give two messages, one per PRIM.
	Draw({Prim(SPRITE), Prim(7), Prim(7), Rgbaq(0x40, 0, 0), Xyz2(0, 0), Xyz2(100, 100), Xyz2(0, 0), Xyz2(100, 100)});
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "GS: Unhandled primitive type (7) encountered.\r\nGS: Unhandled primitive type (7) encountered.\r\n");
	EXPECT_EQ(PixelRgb(50, 50), 0u);
}

TEST_F(GSH_OpenGLTest, NothingIsQueuedWhileDrawingIsDisabled)
{
	// Queues only the first corner; the sprite waits for its second.
	Draw({Prim(SPRITE), Rgbaq(0x40, 0, 0), Xyz2(10, 10)});
	m_gs->SetDrawingEnabled(false);
	// Neither the PRIM nor the kick counts.
	Draw({Prim(TRIANGLE), Xyz2(100, 100)});
	m_gs->SetDrawingEnabled(true);
	Draw({Xyz2(20, 20)});
	// The corner sent after drawing is enabled again completes the sprite begun before, so both
	// the queue and the primitive type survived.
	EXPECT_EQ(PixelRgb(15, 15), Rgb(0x80, 0, 0));
	// Had the skipped vertex counted, the sprite would have reached (100, 100) and covered this
	// pixel.
	EXPECT_EQ(PixelRgb(50, 50), 0u);
}

TEST_F(GSH_OpenGLTest, ForcedFlipAtVerticalBlank)
{
	// Flips are compared with this starting count, as some may have happened already.
	int flips = m_gs->flipCount;
	m_gs->OnVBlankStart();
	m_gs->Sync();
	// By default a vertical blank alone causes no flip.
	EXPECT_EQ(m_gs->flipCount, flips);

	SetPreference(CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC, true);
	m_gs->LoadSettings();
	int frames = 0;
	m_gs->OnNewFrame.connect([&]() { frames++; });
	m_gs->OnVBlankStart();
	m_gs->Sync();
	// One blank gives exactly one flip, and one new-frame signal with it.
	EXPECT_EQ(m_gs->flipCount, flips + 1);
	EXPECT_EQ(frames, 1);
}

TEST_F(GSH_OpenGLTest, PreferencesAreDeclaredFalse)
{
	for(auto name : {CGSH_OpenGL::PREF_LINEASQUADS, CGSH_OpenGL::PREF_FORCEBILINEARTEXTURES,
	                 CGSH_OpenGL::PREF_FORCEFLIPPINGVSYNC, CGSH_OpenGL::PREF_FIXSMALLZVALUES})
	{
		auto preference = m_config.FindBooleanPreference(name);
		// Null would mean that the handler never registered the preference, which is not the same
		// as a value of false.
		ASSERT_NE(preference, nullptr) << name;
		EXPECT_FALSE(preference->GetValue()) << name;
	}
	// The name is the key the setting is stored under, so renaming it would lose the values users
	// have saved.
	EXPECT_STREQ(CGSH_OpenGL::PREF_FIXSMALLZVALUES, "renderer.opengl.fixsmallzvalues");
	EXPECT_TRUE(m_gs->HasRgba5551TextureFormat());
}
