/*
 * Plays the first picture of each listed stream through a stream driver twice. The first pass
 * takes 16-bit samples from BDEC and allows each to differ by at most one from the reference
 * planes. The second takes RGB words from IDEC and requires exactly what ToRgb makes of the first
 * pass's samples, so IDEC is judged against BDEC and not against the reference file.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/ps2/ipu/MpegStreamDriver.h"

using TestSupport::CMpegStreamDriver;

namespace
{
	// Streams ffmpeg made at build time from its test pattern, and its own
	// decode of each to planar 4:2:0.
	struct STREAM
	{
		const char* name;
		bool mpeg1;
	};

	const STREAM g_streams[] = {
	    {"mpeg2_base", false},      {"mpeg2_alternate_scan", false},
	    {"mpeg2_intra_vlc", false}, {"mpeg2_non_linear", false},
	    {"mpeg2_dc9", false},       {"mpeg2_dc10", false},
	    {"mpeg2_dc11", false},      {"mpeg2_fine", false},
	    {"mpeg2_frame", false},     {"mpeg1_fine", true},
	    {"mpeg1_escapes", true},
	};

	std::string StreamPath(const char* name, const char* extension)
	{
		return std::string(TARVEX_IPU_STREAMS) + "/" + name + extension;
	}

	// ISO/IEC 13818-2's (and JPEG's) YCbCr to RGB as the unit converts,
	// clamped and truncated.
	uint32_t ToRgb(uint8_t y, uint8_t cb, uint8_t cr)
	{
		double r = y + 1.402 * (cr - 128.0);
		double g = y - 0.34414 * (cb - 128.0) - 0.71414 * (cr - 128.0);
		double b = y + 1.772 * (cb - 128.0);
		// Clamping comes before the cast because a negative double has no defined conversion to an
		// unsigned type. Y 128, Cb 128, Cr 255 gives R 306.1, G 37.3, B 128, hence 0x008025FF.
		auto byte = [](double value) { return static_cast<uint32_t>(std::min(std::max(value, 0.0), 255.0)); };
		return byte(r) | (byte(g) << 8) | (byte(b) << 16);
	}

	// BDEC samples are signed and can leave the byte range, while the reference holds bytes: -3
	// becomes 0 and 260 becomes 255.
	uint8_t Saturate(int16_t sample)
	{
		return static_cast<uint8_t>(std::min<int>(std::max<int>(sample, 0), 255));
	}

	class IPUConformanceTest : public testing::TestWithParam<STREAM>
	{
	protected:
		void SetUp() override
		{
#ifndef TARVEX_HAVE_FFMPEG
			// A skip in SetUp keeps the test body from running, so it never tries to open the
			// missing streams.
			GTEST_SKIP() << "ffmpeg was not found when the build was configured: no streams to play.";
#endif
		}
	};
}

TEST_P(IPUConformanceTest, BdecIsWithinOneOfTheReferenceAndIdecConvertsItExactly)
{
	const STREAM& stream = GetParam();
	CMpegStreamDriver driver(CMpegStreamDriver::ReadFile(StreamPath(stream.name, ".mpg")));
	const CMpegStreamDriver::PICTURE& picture = driver.GetPicture();
	EXPECT_EQ(stream.mpeg1, picture.mpeg1);
	std::vector<uint8_t> reference = CMpegStreamDriver::ReadFile(StreamPath(stream.name, ".yuv"));
	uint32_t width = picture.width;
	uint32_t height = picture.height;
	// One full-size plane and two quarter-size ones. This must stop the test on a mismatch, since
	// the plane pointers below are derived from the same dimensions.
	ASSERT_EQ(width * height * 3 / 2, reference.size());
	const uint8_t* planeY = reference.data();
	const uint8_t* planeCb = planeY + width * height;
	const uint8_t* planeCr = planeCb + width * height / 4;

	std::vector<int16_t> samples = driver.DecodeBlocks();
	uint32_t mbWidth = picture.MacroblockWidth();
	uint32_t worst = 0;
	uint32_t offBy1 = 0;
	for(uint32_t mb = 0; mb < picture.MacroblockCount(); mb++)
	{
		uint32_t mbX = mb % mbWidth;
		uint32_t mbY = mb / mbWidth;
		const int16_t* block = samples.data() + mb * 384;
		// Rows past the picture's height (a coded field pair's) have no
		// reference.
		auto check = [&](int16_t sample, const uint8_t* plane, uint32_t planeWidth, uint32_t planeHeight,
		                 const char* name, uint32_t x, uint32_t y)
		{
			// Only rows are tested, so the width has to be a multiple of 16 for x to stay inside
			// its row.
			if(y >= planeHeight)
			{
				return;
			}
			uint8_t expected = plane[y * planeWidth + x];
			// Both bytes promote to int, so 3 against 4 gives -1 and then 1.
			uint32_t difference = std::abs(Saturate(sample) - expected);
			worst = std::max(worst, difference);
			offBy1 += (difference == 1) ? 1 : 0;
			if(difference > 1)
			{
				ADD_FAILURE() << name << " (" << x << ", " << y << "): " << sample << " against " << int(expected);
			}
		};
		for(uint32_t y = 0; y < 16; y++)
		{
			for(uint32_t x = 0; x < 16; x++)
			{
				uint32_t px = mbX * 16 + x;
				uint32_t py = mbY * 16 + y;
				check(block[y * 16 + x], planeY, width, height, "Y", px, py);
			}
		}
		for(uint32_t y = 0; y < 8; y++)
		{
			for(uint32_t x = 0; x < 8; x++)
			{
				uint32_t px = mbX * 8 + x;
				uint32_t py = mbY * 8 + y;
				check(block[256 + y * 8 + x], planeCb, width / 2, height / 2, "Cb", px, py);
				check(block[320 + y * 8 + x], planeCr, width / 2, height / 2, "Cr", px, py);
			}
		}
		// The failures added above don't end the test by themselves; stopping here limits the log
		// to one macroblock.
		if(HasFailure())
		{
			return;
		}
	}
	RecordProperty("samples_off_by_one", static_cast<int>(offBy1));
	EXPECT_LE(worst, 1u);

	std::vector<uint32_t> pixels = driver.DecodeIntra();
	for(uint32_t mb = 0; mb < picture.MacroblockCount(); mb++)
	{
		const int16_t* block = samples.data() + mb * 384;
		for(uint32_t y = 0; y < 16; y++)
		{
			for(uint32_t x = 0; x < 16; x++)
			{
				// One chroma sample serves 2 x 2 pixels: (5, 3) uses row 1, column 2, index 10.
				uint32_t chroma = (y / 2) * 8 + x / 2;
				uint32_t expected =
				    ToRgb(Saturate(block[y * 16 + x]), Saturate(block[256 + chroma]), Saturate(block[320 + chroma]));
				ASSERT_EQ(expected, pixels[mb * 256 + y * 16 + x])
				    << "macroblock " << mb << " (" << x << ", " << y << ")";
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Streams, IPUConformanceTest, testing::ValuesIn(g_streams),
                         [](const testing::TestParamInfo<STREAM>& info) { return std::string(info.param.name); });
