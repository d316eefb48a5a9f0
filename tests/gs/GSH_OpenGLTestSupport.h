/*
 * Turns plain arguments into GS register writes and gives each test a started renderer with a
 * cleared picture. CGLEnvironment runs first and leaves in m_hasDisplay whether the fixture can go
 * on or has to skip. A test then lists its writes, passes them to Draw, which waits for them, and
 * compares PixelRgb with a colour, exactly or through Near.
 */
#pragma once

#include <gtest/gtest.h>
#include <GL/glew.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>
#include "framework/Config.h"
#include "tests/TestSupport.h"
#include "tests/gs/GSH_OpenGLTestBinding.h"
#include "tests/gs/XvfbServer.h"

// What the OpenGL tests share: a display of their own natively, the
// register-write helpers and a fixture with a started renderer and a
// preference store of its own.
namespace GLTest
{
	using TestSupport::CGSH_OpenGLTestBinding;
	typedef CGSHandler::RegisterWrite RegisterWrite;

	// Natively the tests bring their own display.
	class CGLEnvironment : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
#ifndef _WIN32
			m_hasDisplay = m_xvfb.Start();
#else
			m_hasDisplay = true;
#endif
		}
		void TearDown() override
		{
#ifndef _WIN32
			m_xvfb.Stop();
#endif
		}

		static bool m_hasDisplay;

	private:
#ifndef _WIN32
		TestSupport::CXvfbServer m_xvfb;
#endif
	};

	// Stays false until the environment's SetUp runs, so without a registered environment the
	// fixture's tests are skipped.
	inline bool CGLEnvironment::m_hasDisplay = false;

	// PRIM attribute bits, all above the three bits of the type, so they can be or'ed onto it:
	// SPRITE with TME and FST is 0x116.
	enum : uint64_t
	{
		IIP = 1 << 3,
		TME = 1 << 4,
		FGE = 1 << 5,
		ABE = 1 << 6,
		FST = 1 << 8,
		CTXT = 1 << 9,
	};

	enum PRIM : uint64_t
	{
		POINT = 0,
		LINE = 1,
		LINESTRIP = 2,
		TRIANGLE = 3,
		TRIANGLESTRIP = 4,
		TRIANGLEFAN = 5,
		SPRITE = 6,
	};

	inline RegisterWrite Prim(uint64_t type, uint64_t attributes = 0)
	{
		return {CGSHandler::GS_REG_PRIM, type | attributes};
	}

	inline RegisterWrite Rgbaq(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0x80)
	{
		// The bits of 1.0f, which go into Q in the upper word. The colour arguments aren't masked,
		// so each must stay within 0xFF.
		const uint64_t one = 0x3F800000;
		return {CGSHandler::GS_REG_RGBAQ, r | (g << 8) | (b << 16) | (static_cast<uint64_t>(a) << 24) | (one << 32)};
	}

	// Coordinates in pixels, or in sixteenths with the Fixed forms.
	inline uint64_t Xy(uint32_t x16, uint32_t y16)
	{
		// Pixel (10, 10) arrives as (160, 160) and packs to 0xA000A0.
		return x16 | (static_cast<uint64_t>(y16) << 16);
	}

	inline RegisterWrite Xyz2(uint32_t x, uint32_t y, uint32_t z = 0)
	{
		return {CGSHandler::GS_REG_XYZ2, Xy(x * 16, y * 16) | (static_cast<uint64_t>(z) << 32)};
	}

	// Adds a vertex like Xyz2, but XYZ3 gives no drawing kick.
	inline RegisterWrite Xyz3(uint32_t x, uint32_t y, uint32_t z = 0)
	{
		return {CGSHandler::GS_REG_XYZ3, Xy(x * 16, y * 16) | (static_cast<uint64_t>(z) << 32)};
	}

	inline RegisterWrite Xyz2Fixed(uint32_t x16, uint32_t y16)
	{
		return {CGSHandler::GS_REG_XYZ2, Xy(x16, y16)};
	}

	inline RegisterWrite Xyzf2(uint32_t x, uint32_t y, uint32_t z, uint32_t fog)
	{
		// The mask limits Z to its 24 bits, so a larger one can't run into the fog in bits 56-63.
		return {CGSHandler::GS_REG_XYZF2,
		        Xy(x * 16, y * 16) | (static_cast<uint64_t>(z & 0xFFFFFF) << 32) | (static_cast<uint64_t>(fog) << 56)};
	}

	// Blends as (A - B) × C + D with two-bit selectors: Alpha(0, 1, 0, 1) packs to 0x44, (Cs - Cd)
	// × As + Cd. Context 0 or 1 picks the register.
	inline RegisterWrite Alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix = 0, uint32_t context = 0)
	{
		return {static_cast<uint8_t>(CGSHandler::GS_REG_ALPHA_1 + context),
		        a | (b << 2) | (c << 4) | (d << 6) | (static_cast<uint64_t>(fix) << 32)};
	}

	inline RegisterWrite PixelTest(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t zte, uint32_t ztst)
	{
		return {CGSHandler::GS_REG_TEST_1, ate | (atst << 1) | (aref << 4) | (zte << 16) | (ztst << 17)};
	}

	// Only the low four bits of the format are stored, so 0x32 becomes 2. The buffer base and the
	// write mask stay 0, which leaves depth writes on.
	inline RegisterWrite Zbuf(uint32_t psm, uint32_t context = 0)
	{
		return {static_cast<uint8_t>(CGSHandler::GS_REG_ZBUF_1 + context), static_cast<uint64_t>(psm & 0xF) << 24};
	}

	inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
	{
		return r | (g << 8) | (b << 16);
	}

	class GSH_OpenGLTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if(!CGLEnvironment::m_hasDisplay)
			{
				// This returns from SetUp with m_gs still null; TearDown's reset copes with that.
				GTEST_SKIP() << "Xvfb could not be started";
			}
			m_gs = std::make_unique<CGSH_OpenGLTestBinding>(m_config);
			ASSERT_TRUE(m_gs->Start()) << "no OpenGL context";
			// One GS pixel per window pixel: 640 x 448.
			SetDisplay(639, 0, 447);
			m_gs->Clear();
		}

		void TearDown() override
		{
			m_gs.reset();
		}

		// The renderer reads it at its next LoadSettings.
		void SetPreference(const char* name, bool value)
		{
			m_config.FindBooleanPreference(name)->SetValue(value);
		}

		void SetDisplay(uint32_t dw, uint32_t magh, uint32_t dh)
		{
			m_gs->WritePrivilegedRegister(CGSHandler::GS_PMODE, 1);
			m_gs->WritePrivilegedRegister(CGSHandler::GS_DISPLAY1, magh << 23);
			// The upper word of DISPLAY1. Width and height are stored less one: 639 and 447 give
			// 0x1BF27F.
			m_gs->WritePrivilegedRegister(CGSHandler::GS_DISPLAY1 + 4, dw | (dh << 12));
			m_gs->Sync();
		}

		void Draw(const std::vector<RegisterWrite>& writes)
		{
			m_gs->Write(writes);
		}

		uint32_t PixelRgb(int x, int y)
		{
			return m_gs->ReadPixel(x, y) & 0xFFFFFF;
		}

		template <typename Type> Type GetGL(GLenum name)
		{
			Type value = {};
			m_gs->RunOnGSThread(
			    [&]()
			    {
				    GLint integer = 0;
				    // Four slots, since some float states return up to four values; only the first
				    // is used. The integer branch has room for one, so its names must be single
				    // values.
				    GLfloat number[4] = {};
				    if(std::is_same<Type, float>::value)
				    {
					    glGetFloatv(name, number);
					    value = static_cast<Type>(number[0]);
				    }
				    else
				    {
					    glGetIntegerv(name, &integer);
					    value = static_cast<Type>(integer);
				    }
			    });
			return value;
		}

		// Every test starts from the declared defaults; the store writes its
		// file into a folder that goes with the test.
		TestSupport::CTempDirectory m_folder;
		// Member order matters: the folder has to exist before the store takes its path, and the
		// store has to outlive the renderer that refers to it.
		Framework::CConfig m_config{m_folder.Path() / "Config.xml"};
		std::unique_ptr<CGSH_OpenGLTestBinding> m_gs;
	};

	// Compares R, G and B one by one and ignores alpha. With a tolerance of 1, 0x7F8081 is near
	// 0x808080, but 0x7E8080 is not.
	inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1)
	{
		for(int shift = 0; shift < 24; shift += 8)
		{
			int a = (actual >> shift) & 0xFF;
			int e = (expected >> shift) & 0xFF;
			if(std::abs(a - e) > tolerance)
			{
				char text[64];
				snprintf(text, sizeof(text), "0x%06X, expected 0x%06X", actual, expected);
				return ::testing::AssertionFailure() << text;
			}
		}
		return ::testing::AssertionSuccess();
	}
}
