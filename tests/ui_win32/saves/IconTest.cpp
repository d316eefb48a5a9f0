/*
 * Builds icon files in memory, reads them with CIcon and checks the shapes, frames and texture
 * that come out, or the message of the exception when the file is refused. Valid files go through
 * Read and damaged ones through ErrorOf, both over a CPtrStream on the test's bytes. Icon and
 * SmallIcon lay out whole files, while Compressed and TexturedIcon supply texture sections and a
 * minimal icon around them. The last test opens files by path instead.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "SaveFixtures.h"
#include "framework/PtrStream.h"
#include "tests/TestSupport.h"
#include "ui_win32/saves/Icon.h"

using namespace SaveFixtures;

namespace
{
	// Turns the outcome of reading into a string, so refusals and successes can be compared the
	// same way. The fixed text at the end means that the constructor threw nothing.
	std::string ErrorOf(const Bytes& bytes)
	{
		try
		{
			Framework::CPtrStream stream(bytes.data(), bytes.size());
			CIcon icon(stream);
		}
		catch(const std::exception& exception)
		{
			return exception.what();
		}
		return "(no exception)";
	}

	// The stream ends with this function, and the bytes may be a temporary of the caller, so the
	// tests depend on CIcon having read all it needs in its constructor.
	std::unique_ptr<CIcon> Read(const Bytes& bytes)
	{
		Framework::CPtrStream stream(bytes.data(), bytes.size());
		return std::make_unique<CIcon>(stream);
	}

	// A compressed texture section: the byte count L, then the runs.
	Bytes Compressed(const std::vector<uint16_t>& runs, int64_t length = -1)
	{
		Bytes bytes;
		// A negative length stands for the true size, two bytes per value. An explicit one may
		// disagree with the data: 4 for eight bytes leaves the second run outside the section, and
		// 10 for six bytes promises more than the stream holds.
		Append32(bytes, length < 0 ? static_cast<uint32_t>(runs.size() * 2) : static_cast<uint32_t>(length));
		for(uint16_t value : runs)
		{
			Append16(bytes, value);
		}
		return bytes;
	}

	// One shape, one vertex at the origin and one frame without keys, so that only the texture
	// differs between cases.
	Bytes TexturedIcon(uint32_t type, const Bytes& texture)
	{
		return Icon(1, type, {{{0, 0, 0}, 0, 0}}, {{0, {}}}, texture);
	}
}

TEST(IconTest, ReadsShapesTexCoordsFramesAndRawTexture)
{
	// Two shapes: positions and coordinates are the int16 values / 4096.
	Bytes texture;
	for(int i = 0; i < 128 * 128; i++)
	{
		Append16(texture, static_cast<uint16_t>(i * 3));
	}
	// A vertex lists x, y, z for shape 0, then for shape 1, then its u and v. The first vertex is
	// therefore at x = 4096 / 4096 = 1 in shape 0 and at 8192 / 4096 = 2 in shape 1.
	Bytes bytes = Icon(2, 6, {{{4096, -2048, 1024, 8192, 0, -4096}, 2048, 4096}, {{-4096, 0, 0, 0, 0, 0}, 1024, -1024}},
	                   {{1, {{0.5f, 2.0f}, {1.5f, -1.0f}}}, {0, {}}}, texture);
	auto icon = Read(bytes);
	EXPECT_EQ(2U, icon->GetShapeCount());
	EXPECT_EQ(2U, icon->GetVertexCount());
	EXPECT_EQ(6U, icon->GetTextureType());
	EXPECT_EQ(1.0f, icon->GetPosition(0, 0).x);
	EXPECT_EQ(-0.5f, icon->GetPosition(0, 0).y);
	EXPECT_EQ(0.25f, icon->GetPosition(0, 0).z);
	// The shape comes first and the vertex second: (1, 0) is the first vertex in the second shape.
	EXPECT_EQ(2.0f, icon->GetPosition(1, 0).x);
	EXPECT_EQ(-1.0f, icon->GetPosition(1, 0).z);
	EXPECT_EQ(-1.0f, icon->GetPosition(0, 1).x);
	EXPECT_EQ(0.5f, icon->GetTexCoord(0).u);
	EXPECT_EQ(1.0f, icon->GetTexCoord(0).v);
	EXPECT_EQ(0.25f, icon->GetTexCoord(1).u);
	EXPECT_EQ(-0.25f, icon->GetTexCoord(1).v);
	ASSERT_EQ(2U, icon->GetFrameCount());
	EXPECT_EQ(1U, icon->GetFrames()[0].shapeIndex);
	ASSERT_EQ(2U, icon->GetFrames()[0].keys.size());
	EXPECT_EQ(1.5f, icon->GetFrames()[0].keys[1].time);
	EXPECT_EQ(-1.0f, icon->GetFrames()[0].keys[1].value);
	EXPECT_TRUE(icon->GetFrames()[1].keys.empty());
	EXPECT_EQ(1U, icon->GetDrawnShape());
	for(int i : {0, 1, 5000, 16383})
	{
		EXPECT_EQ(static_cast<uint16_t>(i * 3), icon->GetTexture()[i]) << i;
	}
}

TEST(IconTest, CompressedRunsFillTheTexture)
{
	struct CASE
	{
		const char* name;
		Bytes texture;
		// (first texel, count, value) ranges; the rest is 0.
		std::vector<std::tuple<int, int, uint16_t>> expected;
	};
	// A run opens with a code. A small code such as 3 repeats the next value that often, while
	// 0xFF00 and above copy 0x10000 minus the code values as they stand: 0xFFFE copies 2 and
	// 0xFFFC asks for 4. Code 0 still uses up its value, here 0x5555, though it writes no texel.
	const CASE cases[] = {
	    // 3 x 0x1234, then 0xFFFE: two literals, then code 0 writes nothing,
	    // then 1 x 0x7777.
	    {"repeats and literals",
	     Compressed({3, 0x1234, 0xFFFE, 0xAAAA, 0xBBBB, 0, 0x5555, 1, 0x7777}),
	     {{0, 3, 0x1234}, {3, 1, 0xAAAA}, {4, 1, 0xBBBB}, {5, 1, 0x7777}}},
	    // 0xFF00 is 256 literals.
	    {"longest literal run",
	     []
	     {
		     std::vector<uint16_t> runs = {0xFF00};
		     runs.insert(runs.end(), 256, 0x0421);
		     return Compressed(runs);
	     }(),
	     {{0, 256, 0x0421}}},
	    // 12,288 + 8,192 texels: the second run stops at the 16,384th, and a
	    // literal after the end writes nothing.
	    {"runs past the end", Compressed({0x3000, 1, 0x2000, 2, 0xFFFF, 3}), {{0, 12288, 1}, {12288, 4096, 2}}},
	    // L counts the bytes after the length field: 4 of them, one run.
	    {"length ends the runs", Compressed({1, 9, 1, 8}, 4), {{0, 1, 9}}},
	    // The stream ends inside a literal run: what is there is written.
	    {"stream ends in a literal", Compressed({0xFFFC, 5, 6}, 10), {{0, 1, 5}, {1, 1, 6}}},
	    {"no runs", Compressed({}), {}},
	};
	for(const CASE& test : cases)
	{
		SCOPED_TRACE(test.name);
		// These three types must all decode the same section to the same texels.
		for(uint32_t type : {12, 14, 15})
		{
			auto icon = Read(TexturedIcon(type, test.texture));
			// The whole texture is compared, so a texel written outside the listed ranges fails
			// the case too.
			std::vector<uint16_t> expected(128 * 128, 0);
			for(const auto& range : test.expected)
			{
				std::fill_n(expected.begin() + std::get<0>(range), std::get<1>(range), std::get<2>(range));
			}
			std::vector<uint16_t> texture(icon->GetTexture(), icon->GetTexture() + 128 * 128);
			EXPECT_EQ(expected, texture) << type;
		}
	}
}

TEST(IconTest, DamagedFilesAreRefusedWithTheReadersErrors)
{
	Bytes valid = SmallIcon();
	// Changes one 32-bit field in a fresh copy, so each of these cases has a single fault and the
	// valid bytes stay as they were.
	auto with32 = [&](size_t offset, uint32_t value)
	{
		Bytes bytes = valid;
		Put32(bytes, offset, value);
		return bytes;
	};
	// The small icon: 20-byte header, 3 vertex records of 24 bytes, the
	// animation header at 92, F at 108, the frame at 112 (K at 116).
	const std::pair<const char*, Bytes> cases[] = {
	    {"Invalid icon file", Bytes()},
	    {"Invalid icon file", with32(0, 0x00010001)},
	    {"Invalid icon file", Bytes(valid.begin(), valid.begin() + 10)},
	    {"Unknown texture format.", with32(8, 5)},
	    {"Unknown texture format.", with32(8, 13)},
	    {"Invalid icon file (Animation Header Broken).", with32(92, 2)},
	    // Counts past what the file holds, also where 32 bits would wrap.
	    {"Invalid icon file", with32(16, 0xFFFFFFFF)},
	    {"Invalid icon file", with32(4, 0xFFFFFFFF)},
	    {"Invalid icon file", with32(4, 0x1FFFFFFE)},
	    {"Invalid icon file", with32(108, 0xFFFFFFFF)},
	    {"Invalid icon file", with32(108, 0x20000001)},
	    {"Invalid icon file", with32(116, 0xFFFFFFFF)},
	    {"Invalid icon file", with32(116, 0x20000000)},
	    // Cut inside the vertices and inside the frames.
	    {"Invalid icon file", Bytes(valid.begin(), valid.begin() + 60)},
	    {"Invalid icon file (Animation Header Broken).", Bytes(valid.begin(), valid.begin() + 92)},
	    {"Invalid icon file", Bytes(valid.begin(), valid.begin() + 120)},
	};
	// The wrapping counts are chosen for their products: 0x20000000 keys of 8 bytes make 2^32,
	// which is 0 in 32 bits and would pass a size check done in that width.
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.first, ErrorOf(test.second)) << test.second.size();
	}
	// The unchanged icon must read, or the refusals above would prove nothing about the altered
	// fields.
	EXPECT_EQ("(no exception)", ErrorOf(valid));
}

TEST(IconTest, CutOffRawTextureKeepsItsUnreadTexelsZero)
{
	Bytes bytes = SmallIcon(0x1234);
	// Half of the texture's 32,768 bytes.
	bytes.resize(bytes.size() - 16384);
	auto icon = Read(bytes);
	// 16,384 bytes hold 8,192 texels, so index 8191 is the last one read. Unlike a cut in the
	// vertices or frames, a short raw texture isn't an error.
	EXPECT_EQ(0x1234, icon->GetTexture()[8191]);
	EXPECT_EQ(0, icon->GetTexture()[8192]);
	EXPECT_EQ(0, icon->GetTexture()[16383]);
}

TEST(IconTest, DrawnShapeIsTheFirstFramesOrShapeZero)
{
	struct CASE
	{
		uint32_t shapes;
		std::vector<ICON_FRAME> frames;
		uint32_t drawn;
	};
	// The first frame's index counts only when it is below the number of shapes: 2 of 3 is drawn,
	// but 3 of 3 falls back to shape 0, as does an icon without frames.
	const CASE cases[] = {
	    {3, {{2, {}}, {1, {}}}, 2}, {3, {{3, {}}}, 0}, {3, {{0xFFFFFFFF, {}}}, 0}, {3, {}, 0}, {1, {{0, {}}}, 0},
	};
	for(const CASE& test : cases)
	{
		// One vertex needs x, y and z for every shape, hence three values per shape.
		std::vector<int16_t> positions(test.shapes * 3, 0);
		auto icon = Read(Icon(test.shapes, 7, {{positions, 0, 0}}, test.frames, Bytes(32768, 0)));
		EXPECT_EQ(test.drawn, icon->GetDrawnShape()) << test.shapes << " " << test.frames.size();
	}
}

TEST(IconTest, FileThatCantBeOpenedIsAnInvalidIcon)
{
	TestSupport::CTempDirectory folder;
	std::string error;
	// A missing file and an empty path must give the same message as a damaged icon, not an error
	// of the file system.
	for(const auto& path : {folder.Path() / "missing.ico", std::filesystem::path()})
	{
		try
		{
			CIcon icon(path);
			error = "(no exception)";
		}
		catch(const std::exception& exception)
		{
			error = exception.what();
		}
		EXPECT_EQ("Invalid icon file", error);
	}
	// Writes a valid icon to disk and reads it back, which shows that the path constructor works
	// and that the errors above come from the paths.
	TestSupport::WriteFile(folder.Path() / "icon.ico", TextOf(SmallIcon()));
	CIcon icon(folder.Path() / "icon.ico");
	EXPECT_EQ(3U, icon.GetVertexCount());
	EXPECT_EQ(0x801F, icon.GetTexture()[100]);
}
