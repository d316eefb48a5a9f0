/*
 * Builds compressed images in memory, opens them with CIszImageStream and compares what it reads
 * with the bytes that went in. A plain image goes through Compress, or chosen blocks and a LAYOUT
 * go through Write when a test needs mixed modes or damage. Header damage is expected to throw
 * while the stream is constructed, block damage only when a read reaches the block, so some tests
 * wrap Open and others wrap Read. The last two tests mount CISO9660 on top, so data passes from
 * compressed file to block stream to a file on the disc.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "ps2/disc/ISO9660.h"
#include "ps2/disc/IszImageStream.h"
#include "tests/TestSupport.h"
#include "tests/ps2/disc/DiscTestSupport.h"
#include "tests/ps2/disc/IszWriter.h"

using namespace DiscTestSupport;
using namespace IszWriter;

namespace
{
	const uint32_t BLOCK_SIZE = 4 * SECTOR;

	// 18 sectors: blocks 0-3 of known bytes, block 2 all zeros, and the
	// last block two sectors long.
	Bytes Image()
	{
		Bytes image(18 * SECTOR);
		for(size_t i = 0; i < image.size(); i++)
		{
			// The product repeats every 256 bytes; the shifted term changes every 512, so the same
			// offset in two blocks holds different bytes and a read from the wrong block shows.
			image[i] = static_cast<uint8_t>((i * 13) ^ (i >> 9));
		}
		std::fill(image.begin() + 2 * BLOCK_SIZE, image.begin() + 3 * BLOCK_SIZE, 0);
		return image;
	}

	// Cuts out one block at full length, zero-filled past the image's end: block 4 starts at
	// 32,768, copies the 4,096 bytes left and keeps 4,096 zeros. The index must lie within the
	// image, or the unsigned subtraction wraps and the copy runs past it.
	BLOCK BlockOf(const Bytes& image, uint32_t index, MODE mode)
	{
		Bytes data(BLOCK_SIZE, 0);
		size_t offset = index * BLOCK_SIZE;
		memcpy(data.data(), image.data() + offset, std::min<size_t>(BLOCK_SIZE, image.size() - offset));
		return MakeBlock(mode, data.data(), BLOCK_SIZE);
	}

	LAYOUT LayoutOf(const Bytes& image)
	{
		LAYOUT layout;
		layout.totalSectors = static_cast<uint32_t>(image.size() / SECTOR);
		layout.blockSize = BLOCK_SIZE;
		return layout;
	}

	// The stream gets its own copy of the file, so the caller's bytes may go away. Errors in the
	// header come out of this call.
	std::unique_ptr<CIszImageStream> Open(const Bytes& file)
	{
		return std::make_unique<CIszImageStream>(StreamOf(file));
	}

	std::string Text(const Bytes& bytes, size_t offset, size_t size)
	{
		return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, size);
	}
}

TEST(IszImageStreamTest, EveryModeDecodesTheImage)
{
	const Bytes image = Image();
	for(MODE mode : {MODE_DATA, MODE_ZLIB, MODE_BZ2})
	{
		// Compress stores block 2 as a zero block whatever the mode, so each pass covers that case
		// too. Reads of 3,000 bytes don't divide a block: the third spans 6,000 to 9,000, across
		// the boundary at 8,192.
		auto stream = Open(Compress(image, BLOCK_SIZE, mode));
		EXPECT_EQ(Text(image, 0, image.size()), ReadAll(*stream, 3000)) << mode;
	}
	// One block in each mode: each block's data follows those stored
	// before it, the zero block taking no room.
	std::vector<BLOCK> blocks = {BlockOf(image, 0, MODE_BZ2), BlockOf(image, 1, MODE_ZLIB),
	                             BlockOf(image, 2, MODE_ZERO), BlockOf(image, 3, MODE_DATA),
	                             BlockOf(image, 4, MODE_ZLIB)};
	auto stream = Open(Write(LayoutOf(image), blocks));
	EXPECT_EQ(Text(image, 0, image.size()), ReadAll(*stream, 5000));
	// Blocks out of order: across the boundary of blocks 3 and 4, then 0.
	uint8_t bytes[300];
	// Position 32,668: the read takes 100 bytes from the plain block 3 and 200 from the zlib block
	// 4. Going back to 10 then needs the bzip2 block 0 again.
	stream->Seek(4 * BLOCK_SIZE - 100, Framework::FromStart);
	EXPECT_EQ(300U, stream->Read(bytes, 300));
	EXPECT_EQ(Text(image, 4 * BLOCK_SIZE - 100, 300), Text(Bytes(bytes, bytes + 300), 0, 300));
	stream->Seek(10, Framework::FromStart);
	EXPECT_EQ(300U, stream->Read(bytes, 300));
	EXPECT_EQ(Text(image, 10, 300), Text(Bytes(bytes, bytes + 300), 0, 300));
	EXPECT_EQ(310U, stream->Tell());
}

TEST(IszImageStreamTest, TheEndIsTheUncompressedSize)
{
	// Five blocks span 40,960 bytes, but the header counts 18 sectors, so the image ends at 36,864
	// and the last block's padding is not part of it.
	const Bytes image = Image();
	auto stream = Open(Compress(image, BLOCK_SIZE, MODE_ZLIB));
	// 18 sectors of 2,048 bytes.
	EXPECT_EQ(36864U, stream->GetLength());
	stream->Seek(0, Framework::FromEnd);
	EXPECT_EQ(36864U, stream->Tell());
	EXPECT_TRUE(stream->IsEOF());
	uint8_t bytes[16];
	EXPECT_EQ(0U, stream->Read(bytes, sizeof(bytes)));
	// The last bytes: fewer than asked.
	stream->Seek(-6, Framework::FromEnd);
	EXPECT_FALSE(stream->IsEOF());
	EXPECT_EQ(6U, stream->Read(bytes, sizeof(bytes)));
	EXPECT_EQ(Text(image, image.size() - 6, 6), Text(Bytes(bytes, bytes + 6), 0, 6));
	EXPECT_EQ(0U, stream->Read(bytes, 0));
	// The short read stopped at 36,864 and the empty one moved nothing, so 100 back is 36,764.
	stream->Seek(-100, Framework::FromCurrent);
	EXPECT_EQ(36764U, stream->Tell());
	EXPECT_THROW(stream->Write(bytes, 1), std::exception);
}

TEST(IszImageStreamTest, DamagedHeadersAreRefused)
{
	const Bytes image = Image();
	const Bytes file = Compress(image, BLOCK_SIZE, MODE_ZLIB);
	// Overwrites bytes in a fresh copy, so damage doesn't carry over between cases. The offsets
	// are those Write uses: sector size at 10, block size at 29, descriptor size at 33, table
	// offset at 35, each low byte first.
	auto withHeader = [&](size_t offset, std::vector<uint8_t> bytes)
	{
		Bytes copy = file;
		std::copy(bytes.begin(), bytes.end(), copy.begin() + offset);
		return copy;
	};
	// The cut at 47 bytes is one short of the 48-byte header; the cut at 50 leaves two bytes of
	// the 15-byte descriptor table.
	const struct
	{
		Bytes file;
		const char* error;
	} cases[] = {
	    {withHeader(35, {0, 0, 0, 0}), "Block Descriptor Table not present."},
	    {withHeader(33, {4}), "Unsupported block descriptor size."},
	    {withHeader(33, {0}), "Unsupported block descriptor size."},
	    {Bytes(file.begin(), file.begin() + 47), "Image header is incomplete."},
	    {withHeader(29, {0, 0, 0, 0}), "Unsupported block size."},
	    {withHeader(29, {0x00, 0x00, 0x80, 0x00}), "Unsupported block size."},
	    // Blocks of 3,000 bytes don't hold whole sectors.
	    {withHeader(29, {0xB8, 0x0B, 0, 0}), "Unsupported block size."},
	    {withHeader(10, {0, 0}), "Unsupported block size."},
	    {withHeader(35, {0xF0, 0xFF, 0xFF, 0x7F}), "Block Descriptor Table runs past the end of the file."},
	    {Bytes(file.begin(), file.begin() + 50), "Block Descriptor Table runs past the end of the file."},
	};
	for(const auto& test : cases)
	{
		EXPECT_EQ(test.error, TestSupport::RuntimeErrorOf([&]() { Open(test.file); })) << test.error;
	}
	EXPECT_EQ("Null base stream supplied.", TestSupport::RuntimeErrorOf([]() { CIszImageStream stream(nullptr); }));
}

TEST(IszImageStreamTest, DamagedBlocksFailWhenRead)
{
	const Bytes image = Image();
	const Bytes data(image.begin(), image.begin() + BLOCK_SIZE);
	const Bytes garbage(600, 0x5A);
	// Takes the descriptor's size apart from the stored bytes, so the two can disagree, which
	// MakeBlock doesn't allow.
	auto block = [](MODE mode, uint32_t size, Bytes stored) { return BLOCK{mode, size, std::move(stored)}; };
	// Zero and plain blocks must give exactly the block size, so one byte less is an error. The
	// last case promises 900 bytes and stores 600; block 2 stores none, so the file ends 300 bytes
	// too soon.
	const struct
	{
		BLOCK damaged;
		const char* error;
	} cases[] = {
	    {block(MODE_ZERO, BLOCK_SIZE - 1, {}), "Invalid zero block."},
	    {block(MODE_DATA, BLOCK_SIZE - 1, Bytes(data.begin(), data.end() - 1)), "Invalid data block."},
	    {block(MODE_ZLIB, 600, garbage), "Error decompressing zlib block."},
	    {block(MODE_BZ2, 600, garbage), "Error decompressing bz2 block."},
	    {block(MODE_BZ2, 2, Bytes(2, 0)), "Error decompressing bz2 block."},
	    // Room for the stored bytes is one block.
	    {block(MODE_ZLIB, BLOCK_SIZE + 1, Bytes(BLOCK_SIZE + 1, 0)), "Stored block is larger than the block size."},
	    {block(MODE_BZ2, BLOCK_SIZE + 1, Bytes(BLOCK_SIZE + 1, 0)), "Stored block is larger than the block size."},
	    // Stored bytes past the file's end.
	    {block(MODE_ZLIB, 900, garbage), "Block data runs past the end of the file."},
	};
	for(const auto& test : cases)
	{
		// Block 1 is the damaged one; blocks 0 and 2 are good.
		std::vector<BLOCK> blocks = {BlockOf(image, 0, MODE_DATA), test.damaged, BlockOf(image, 2, MODE_ZERO)};
		LAYOUT layout;
		layout.totalSectors = 12;
		layout.blockSize = BLOCK_SIZE;
		// Opening succeeds despite the damage, as blocks are checked when they are read.
		auto stream = Open(Write(layout, blocks));
		uint8_t bytes[16];
		stream->Seek(BLOCK_SIZE + 8, Framework::FromStart);
		EXPECT_EQ(test.error, TestSupport::RuntimeErrorOf([&]() { stream->Read(bytes, sizeof(bytes)); })) << test.error;
		// Block 0 still reads, and the damaged block fails again: no block
		// is taken for loaded after a failure.
		stream->Seek(8, Framework::FromStart);
		ASSERT_EQ(16U, stream->Read(bytes, sizeof(bytes)));
		EXPECT_EQ(Text(image, 8, 16), Text(Bytes(bytes, bytes + 16), 0, 16));
		stream->Seek(BLOCK_SIZE + 8, Framework::FromStart);
		EXPECT_EQ(test.error, TestSupport::RuntimeErrorOf([&]() { stream->Read(bytes, sizeof(bytes)); })) << test.error;
		stream->Seek(2 * BLOCK_SIZE, Framework::FromStart);
		ASSERT_EQ(16U, stream->Read(bytes, sizeof(bytes)));
		EXPECT_EQ(Bytes(16, 0), Bytes(bytes, bytes + 16));
	}
}

TEST(IszImageStreamTest, BlocksMissingFromTheTableArePastTheEnd)
{
	// The header counts two blocks for an image of three.
	const Bytes image = Image();
	std::vector<BLOCK> blocks = {BlockOf(image, 0, MODE_ZLIB), BlockOf(image, 1, MODE_BZ2)};
	LAYOUT layout;
	layout.totalSectors = 12;
	layout.blockSize = BLOCK_SIZE;
	auto stream = Open(Write(layout, blocks));
	uint8_t bytes[64];
	// Position 16,352: 32 bytes come from block 1, and the other 32 would need block 2, which has
	// no descriptor although the 12 sectors reach over it.
	stream->Seek(2 * BLOCK_SIZE - 32, Framework::FromStart);
	EXPECT_EQ("Trying to read past eof.", TestSupport::RuntimeErrorOf([&]() { stream->Read(bytes, 64); }));
	// The next read loads its block again: block 1, then the missing one.
	stream->Seek(BLOCK_SIZE, Framework::FromStart);
	ASSERT_EQ(64U, stream->Read(bytes, 64));
	EXPECT_EQ(Text(image, BLOCK_SIZE, 64), Text(Bytes(bytes, bytes + 64), 0, 64));
	stream->Seek(2 * BLOCK_SIZE, Framework::FromStart);
	EXPECT_EQ("Trying to read past eof.", TestSupport::RuntimeErrorOf([&]() { stream->Read(bytes, 64); }));
}

TEST(IszImageStreamTest, ADiscReadsThroughTheCompressedImage)
{
	for(MODE mode : {MODE_ZLIB, MODE_BZ2})
	{
		// Blocks of 0x8000 bytes hold 16 sectors, so the volume descriptor at sector 16 opens
		// block 1 and mounting already needs more than the first block.
		CISO9660 iso(std::make_unique<CIszImageStream>(StreamOf(Compress(TestDisc(), 0x8000, mode))));
		auto file = iso.Open("/DATA/FILE.BIN");
		ASSERT_NE(nullptr, file);
		EXPECT_EQ(FileBinContents(), ReadAll(*file)) << mode;
	}
}

TEST(IszImageStreamTest, ADamagedBlockFailsTheFileReadsThatReachIt)
{
	// The block that holds DATA/FILE.BIN's data is garbage; the directories
	// and SYSTEM.CNF lie in other blocks.
	const Bytes image = TestDisc();
	const uint32_t blockSize = 0x8000;
	ISO9660::CDirectoryRecord file;
	ISO9660::CDirectoryRecord system;
	{
		CISO9660 plain(StreamOf(image));
		ASSERT_TRUE(plain.GetFileRecord("DATA/FILE.BIN", file));
		ASSERT_TRUE(plain.GetFileRecord("SYSTEM.CNF", system));
	}
	// Sixteen sectors make a block, so a file at sector 40, say, would lie in block 2.
	const uint32_t damaged = file.GetPosition() * SECTOR / blockSize;
	// Block 1 holds the volume descriptor; damage there would fail the mount instead of the file
	// read.
	ASSERT_LE(2U, damaged);
	ASSERT_NE(damaged, system.GetPosition() * SECTOR / blockSize);
	std::vector<BLOCK> blocks;
	for(uint32_t offset = 0; offset < image.size(); offset += blockSize)
	{
		// The garbage's size matches its descriptor, so the failure comes from decompressing and
		// not from a short file.
		blocks.push_back((offset / blockSize == damaged) ? BLOCK{MODE_ZLIB, 100, Bytes(100, 0x5A)}
		                                                 : MakeBlock(MODE_ZLIB, image.data() + offset, blockSize));
	}
	LAYOUT layout;
	layout.totalSectors = static_cast<uint32_t>(image.size() / SECTOR);
	layout.blockSize = blockSize;
	CISO9660 iso(std::make_unique<CIszImageStream>(StreamOf(Write(layout, blocks))));
	auto reader = iso.Open("DATA/FILE.BIN");
	ASSERT_NE(nullptr, reader);
	char bytes[16];
	for(int attempt = 0; attempt < 2; attempt++)
	{
		EXPECT_EQ("Error decompressing zlib block.",
		          TestSupport::RuntimeErrorOf([&]() { reader->Read(bytes, sizeof(bytes)); }));
		// A failed read leaves the file's position alone, so the second attempt asks for the same
		// bytes and must fail the same way.
		EXPECT_EQ(0U, reader->Tell());
	}
	// The same mounted disc still serves files from good blocks after the failures.
	auto systemCnf = iso.Open("SYSTEM.CNF");
	ASSERT_NE(nullptr, systemCnf);
	EXPECT_EQ(system.GetDataLength(), ReadAll(*systemCnf).size());
}
