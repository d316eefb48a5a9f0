#include <gtest/gtest.h>
#include <GL/glew.h>
#include <memory>
#include <vector>
#include "SaveFixtures.h"
#include "framework/Config.h"
#include "framework/PtrStream.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSH_OpenGLTestBinding.h"
#include "tests/gs/XvfbServer.h"
#include "ui_win32/saves/IconPreview.h"
#include "ui_win32/saves/MemoryCard.h"
#include "ui_win32/saves/MemoryCardTiles.h"
#include "ui_win32/saves/SaveIconRenderer.h"

using namespace SaveFixtures;
using TestSupport::CGSH_OpenGLTestBinding;

namespace
{
	class CDisplayEnvironment : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
#ifndef _WIN32
			hasDisplay = m_xvfb.Start();
#else
			hasDisplay = true;
#endif
		}
		void TearDown() override
		{
#ifndef _WIN32
			m_xvfb.Stop();
#endif
		}

		static bool hasDisplay;

	private:
#ifndef _WIN32
		TestSupport::CXvfbServer m_xvfb;
#endif
	};

	bool CDisplayEnvironment::hasDisplay = false;
	const auto* g_environment = ::testing::AddGlobalTestEnvironment(new CDisplayEnvironment());

	const int WIDTH = CGSH_OpenGLTestBinding::WINDOW_WIDTH;
	const int HEIGHT = CGSH_OpenGLTestBinding::WINDOW_HEIGHT;

	std::unique_ptr<CIcon> ReadIcon(const Bytes& bytes)
	{
		Framework::CPtrStream stream(bytes.data(), bytes.size());
		return std::make_unique<CIcon>(stream);
	}

	Bytes UniformTexture(uint16_t texel)
	{
		Bytes texture;
		for(int i = 0; i < 128 * 128; i++)
		{
			Append16(texture, texel);
		}
		return texture;
	}

	// A triangle in icon units (int16 / 4096) for each shape; texture
	// coordinates inside the texture.
	ICON_VERTEX Vertex(std::vector<int16_t> positions)
	{
		return {positions, 2048, 2048};
	}

	class SaveIconRendererTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if(!CDisplayEnvironment::hasDisplay)
			{
				GTEST_SKIP() << "Xvfb could not be started";
			}
			m_gs = std::make_unique<CGSH_OpenGLTestBinding>(m_config);
			ASSERT_TRUE(m_gs->Start()) << "no OpenGL context";
		}

		void TearDown() override
		{
			m_gs.reset();
		}

		// The renderer's own state left behind by the GS renderer put back
		// to a fresh context's, as a render thread's context is.
		static void ResetState()
		{
			glUseProgram(0);
			glBindFramebuffer(GL_FRAMEBUFFER, 0);
			for(GLenum state : {GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST, GL_DEPTH_TEST})
			{
				glDisable(state);
			}
			glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
			glDepthMask(GL_TRUE);
			glDepthFunc(GL_LESS);
			glClearDepth(1.0);
			glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
			glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
			glEnable(GL_TEXTURE_2D);
			glClearColor(1, 1, 1, 1);
		}

		// R, G, B of the back buffer's pixel at (x, y) from the top left.
		static uint32_t Pixel(int x, int y)
		{
			glFinish();
			glReadBuffer(GL_BACK);
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			uint8_t bytes[4] = {};
			glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
			return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
		}

		TestSupport::CTempDirectory m_folder;
		Framework::CConfig m_config{m_folder.Path() / "Config.xml"};
		std::unique_ptr<CGSH_OpenGLTestBinding> m_gs;
	};
}

TEST(SaveIconTexelTest, TexelsBecomeEightBitChannelsAndAlphaFromBit15)
{
	const std::pair<uint16_t, uint32_t> cases[] = {
	    {0x801F, 0xFF0000F8},                       // red 31, alpha bit: (248, 0, 0, 255)
	    {0x7FFF, 0x00F8F8F8},                       // bits 0-14: (248, 248, 248, 0)
	    {0x0000, 0x00000000}, {0x03E0, 0x0000F800}, // green 31
	    {0xFC00, 0xFFF80000},                       // blue 31, alpha
	    {0x0421, 0x00080808},                       // 1, 1, 1 -> 8 each
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.second, CSaveIconRenderer::ConvertTexel(test.first)) << std::hex << test.first;
	}
}

TEST_F(SaveIconRendererTest, TextureHoldsTheConvertedTexels)
{
	Bytes texture;
	for(int i = 0; i < 128 * 128; i++)
	{
		Append16(texture, (i % 2 == 0) ? 0x801F : 0x7FFF);
	}
	std::vector<uint8_t> read(128 * 128 * 4, 0x55);
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    ResetState();
		    CSaveIconRenderer renderer(ReadIcon(Icon(1, 7, {Vertex({0, 0, 0})}, {{0, {}}}, texture)));
		    glBindTexture(GL_TEXTURE_2D, renderer.GetTexture());
		    glPixelStorei(GL_PACK_ALIGNMENT, 1);
		    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
		    glBindTexture(GL_TEXTURE_2D, 0);
	    });
	for(int i : {0, 1, 128, 16383})
	{
		std::vector<uint8_t> texel(read.begin() + i * 4, read.begin() + i * 4 + 4);
		std::vector<uint8_t> expected =
		    (i % 2 == 0) ? std::vector<uint8_t>{248, 0, 0, 255} : std::vector<uint8_t>{248, 248, 248, 0};
		EXPECT_EQ(expected, texel) << i;
	}
}

TEST_F(SaveIconRendererTest, PreviewFrameHasTheGradientAndTheIconWhereItsTriangleFalls)
{
	// In eye space the preview puts vertex (x, y, z) at (x, -y - 2, -z - 7):
	// this triangle spans x -2..2 at y 2 and comes to a point at (0, -2),
	// around the centre of the view. The visible half-height at z = -7 is
	// 7 tan(22.5 degrees) = 2.9, so the top row and the middle row's ends
	// show the background.
	Bytes icon = Icon(1, 7, {Vertex({-8192, -16384, 0}), Vertex({8192, -16384, 0}), Vertex({0, 0, 0})}, {{0, {}}},
	                  UniformTexture(0x801F));
	uint32_t top = 0, middleEnd = 0, centre = 0, bottom = 0;
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    ResetState();
		    CSaveIconRenderer renderer(ReadIcon(icon));
		    CIconPreview preview;
		    preview.DrawFrame(WIDTH, HEIGHT, &renderer);
		    top = Pixel(WIDTH / 2, 0);
		    middleEnd = Pixel(2, HEIGHT / 2);
		    centre = Pixel(WIDTH / 2, HEIGHT / 2);
		    bottom = Pixel(WIDTH / 2, HEIGHT - 1);
		    EXPECT_EQ(1.0, preview.rotationY.load());
		    preview.dragging = true;
		    preview.DrawFrame(WIDTH, HEIGHT, &renderer);
		    EXPECT_EQ(1.0, preview.rotationY.load());
	    });
	// Grey 0.5 at the edges (within a step of the interpolation), white in
	// the middle, the texel's red where the triangle is.
	for(uint32_t edge : {top, bottom})
	{
		for(int channel = 0; channel < 3; channel++)
		{
			int value = (edge >> (8 * channel)) & 0xFF;
			EXPECT_NEAR(128, value, 1) << std::hex << edge;
		}
	}
	EXPECT_EQ(0xFFFFFFU, middleEnd);
	EXPECT_EQ(0x0000F8U, centre);
}

TEST_F(SaveIconRendererTest, FirstFrameNamingNoShapeDrawsShapeZero)
{
	// Shape 0 covers the centre, shape 1 lies off to the left.
	std::vector<ICON_VERTEX> vertices = {Vertex({-8192, -16384, 0, -40000 / 2, -16384, 0}),
	                                     Vertex({8192, -16384, 0, -30000 / 2, -16384, 0}),
	                                     Vertex({0, 0, 0, -35000 / 2, 0, 0})};
	struct CASE
	{
		std::vector<ICON_FRAME> frames;
		uint32_t centre;
	};
	const CASE cases[] = {
	    {{{5, {}}}, 0x0000F8},
	    {{}, 0x0000F8},
	    {{{1, {}}}, 0xFFFFFF},
	};
	for(const CASE& test : cases)
	{
		Bytes icon = Icon(2, 7, vertices, test.frames, UniformTexture(0x801F));
		uint32_t centre = 0;
		m_gs->RunOnGSThread(
		    [&]()
		    {
			    ResetState();
			    CSaveIconRenderer renderer(ReadIcon(icon));
			    CIconPreview preview;
			    preview.DrawFrame(WIDTH, HEIGHT, &renderer);
			    centre = Pixel(WIDTH / 2, HEIGHT / 2);
		    });
		EXPECT_EQ(test.centre, centre) << test.frames.size();
	}
}

TEST_F(SaveIconRendererTest, IconWithoutShapesDrawsNothing)
{
	Bytes icon = Icon(0, 7, {Vertex({}), Vertex({}), Vertex({})}, {{0, {}}}, UniformTexture(0x801F));
	uint32_t centre = 0;
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    ResetState();
		    CSaveIconRenderer renderer(ReadIcon(icon));
		    CIconPreview preview;
		    preview.DrawFrame(WIDTH, HEIGHT, &renderer);
		    centre = Pixel(WIDTH / 2, HEIGHT / 2);
	    });
	EXPECT_EQ(0xFFFFFFU, centre);
}

// Three saves in 100-pixel tiles scrolled by 50 (tile i spans rows
// 100 i - 50 to 100 i + 50), the second selected: the icon's red in each
// tile's middle, black behind the selected one only, white beside the
// tiles, below them and in the tile whose icon can't be read; no card:
// white.
TEST_F(SaveIconRendererTest, SaveListTilesShowTheIconsAndTheSelection)
{
	Bytes icon = Icon(1, 7, {Vertex({-8192, -16384, 0}), Vertex({8192, -16384, 0}), Vertex({0, 0, 0})}, {{0, {}}},
	                  UniformTexture(0x801F));
	for(const char* id : {"SAVE0", "SAVE1", "SAVE2"})
	{
		std::filesystem::path folder = m_folder.Path() / "mc0" / id;
		std::filesystem::create_directories(folder);
		TestSupport::WriteFile(folder / "icon.sys", TextOf(IconSys(id, 0)));
		TestSupport::WriteFile(folder / "icon.ico", (id == std::string("SAVE2")) ? "junk" : TextOf(icon));
	}
	CMemoryCard card(m_folder.Path() / "mc0");
	card.ScanSaves();
	ASSERT_EQ(3U, card.GetSaveCount());
	const CMemoryCardTiles::GEOMETRY geometry = {100, HEIGHT, 100, 100, 50, 1};
	std::vector<uint32_t> centres, corners;
	uint32_t beside = 0, below = 0, noCard = 0;
	m_gs->RunOnGSThread(
	    [&]()
	    {
		    ResetState();
		    CMemoryCardTiles tiles;
		    tiles.SetMemoryCard(&card);
		    for(int frame = 0; frame < 2; frame++)
		    {
			    tiles.DrawFrame(geometry);
		    }
		    for(int i = 0; i < 3; i++)
		    {
			    centres.push_back(Pixel(50, 100 * i));
			    corners.push_back(Pixel(2, 100 * i - 48 + ((i == 0) ? 50 : 0)));
		    }
		    beside = Pixel(150, 100);
		    below = Pixel(50, 300);
		    tiles.SetMemoryCard(nullptr);
		    tiles.DrawFrame(geometry);
		    noCard = Pixel(50, 100);
	    });
	for(int i = 0; i < 3; i++)
	{
		bool readable = card.GetSaveByIndex(i)->GetId() != "SAVE2";
		EXPECT_EQ(readable ? 0x0000F8U : ((i == 1) ? 0U : 0xFFFFFFU), centres[i]) << i;
		EXPECT_EQ((i == 1) ? 0U : 0xFFFFFFU, corners[i]) << i;
	}
	EXPECT_EQ(0xFFFFFFU, beside);
	EXPECT_EQ(0xFFFFFFU, below);
	EXPECT_EQ(0xFFFFFFU, noCard);
}
