/*
 * Inflates a member piece by piece, as the caller asks for its bytes. Read refills the input
 * buffer when zlib has used it up, taking no more than the member's compressed length, and
 * inflates until the request is met or the deflate stream ends. The CRC and length are summed up
 * along the way and compared at that end. The input's position is shared, so nothing else may move
 * it while the member is being read.
 */
#include "framework/ZipInflateStream.h"
#include <algorithm>
#include <stdexcept>

using namespace Framework;

CZipInflateStream::CZipInflateStream(CStream& input, uint32_t compressedLength, std::optional<EXPECTED> expected)
    : m_input(input)
    , m_compressedLength(compressedLength)
    , m_expected(expected)
{
	// Negative window bits match the raw data CZipDeflateStream writes. Such data carries no
	// checksum of its own, hence the separate CRC.
	if(inflateInit2(&m_zStream, -MAX_WBITS) != Z_OK)
	{
		throw std::runtime_error("zlib stream initialization error.");
	}
}

CZipInflateStream::~CZipInflateStream()
{
	inflateEnd(&m_zStream);
}

void CZipInflateStream::Seek(int64_t, StreamSeekOrigin)
{
	throw std::runtime_error("Unsupported operation.");
}

uint64_t CZipInflateStream::Tell()
{
	throw std::runtime_error("Unsupported operation.");
}

uint64_t CZipInflateStream::Write(const void*, uint64_t)
{
	throw std::runtime_error("Unsupported operation.");
}

bool CZipInflateStream::IsEOF()
{
	// Set when zlib reports the end, so it can still be false although the last byte has been
	// delivered.
	return m_isEnd;
}

uint64_t CZipInflateStream::Read(void* buffer, uint64_t size)
{
	uint8_t* destination = static_cast<uint8_t*>(buffer);
	uint64_t delivered = 0;
	// Fewer bytes than asked for are returned only when the deflate stream has ended; after that,
	// each call returns 0.
	while(delivered < size && !m_isEnd)
	{
		if(m_zStream.avail_in == 0)
		{
			if(m_compressedLength == 0)
			{
				// The data ended before its deflate stream did: a cut member
				// must not pass for a whole one.
				throw std::runtime_error("Error occured while inflating.");
			}
			// Stays inside this member, since other records follow it in the archive: a length of
			// 10000 is read as 8192 and then 1808.
			uint32_t toRead = std::min<uint32_t>(m_compressedLength, BUFFER_SIZE);
			if(m_input.Read(m_inputBuffer, toRead) != toRead)
			{
				// The archive is shorter than its directory says.
				throw std::runtime_error("Error occured while inflating.");
			}
			m_compressedLength -= toRead;
			m_zStream.next_in = m_inputBuffer;
			m_zStream.avail_in = toRead;
		}
		// Inflating straight into the caller's buffer saves a copy.
		uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(size - delivered, 0x40000000));
		m_zStream.next_out = destination + delivered;
		m_zStream.avail_out = room;
		int result = inflate(&m_zStream, Z_NO_FLUSH);
		if(result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
		{
			throw std::runtime_error("Error occured while inflating.");
		}
		uint32_t produced = room - m_zStream.avail_out;
		// Has to precede the change of delivered, which still marks where this pass's output
		// begins.
		m_crc = crc32(m_crc, destination + delivered, produced);
		m_uncompressedLength += produced;
		delivered += produced;
		if(result == Z_STREAM_END)
		{
			m_isEnd = true;
			// The full 64-bit count is compared, so 0x100000005 bytes don't match an expected
			// length of 5.
			if(m_expected && (m_expected->crc != m_crc || m_expected->uncompressedLength != m_uncompressedLength))
			{
				throw std::runtime_error("Error occured while inflating.");
			}
		}
		else if(result == Z_BUF_ERROR && m_zStream.avail_in != 0)
		{
			// No progress although input and room were there: never loop on it.
			throw std::runtime_error("Error occured while inflating.");
		}
	}
	return delivered;
}
