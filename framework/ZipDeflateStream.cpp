/*
 * Compresses what is written to it and passes the result on to the output stream as it appears,
 * without holding a whole member in memory. Write feeds zlib and counts the input, while Deflate
 * collects zlib's output and counts that. Flush has to follow the last Write before the compressed
 * length is final; the destructor only frees zlib's state and finishes nothing.
 */
#include "framework/ZipDeflateStream.h"
#include <algorithm>
#include <stdexcept>

using namespace Framework;

CZipDeflateStream::CZipDeflateStream(CStream& output)
    : m_output(output)
{
	// Negative window bits: a raw deflate stream, as zip members hold.
	if(deflateInit2(&m_zStream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
	{
		throw std::runtime_error("Error initializing deflate stream.");
	}
}

CZipDeflateStream::~CZipDeflateStream()
{
	deflateEnd(&m_zStream);
}

void CZipDeflateStream::Seek(int64_t, StreamSeekOrigin)
{
	throw std::runtime_error("Unsupported operation.");
}

uint64_t CZipDeflateStream::Tell()
{
	// The position in the output stream, not the number of bytes written to this one.
	return m_output.Tell();
}

uint64_t CZipDeflateStream::Read(void*, uint64_t)
{
	throw std::runtime_error("Unsupported operation.");
}

uint64_t CZipDeflateStream::Write(const void* buffer, uint64_t size)
{
	if(buffer == nullptr || size == 0)
	{
		return 0;
	}
	const uint8_t* data = static_cast<const uint8_t*>(buffer);
	uint64_t remaining = size;
	while(remaining != 0)
	{
		// zlib counts in 32-bit units; feed big buffers in slices.
		uInt chunk = static_cast<uInt>(std::min<uint64_t>(remaining, 0x40000000));
		// The CRC covers the uncompressed bytes, so it is taken from the input slice.
		m_crc = crc32(m_crc, data, chunk);
		m_zStream.next_in = const_cast<Bytef*>(data);
		m_zStream.avail_in = chunk;
		Deflate(Z_NO_FLUSH);
		data += chunk;
		remaining -= chunk;
	}
	m_uncompressedLength += size;
	return size;
}

bool CZipDeflateStream::IsEOF()
{
	return m_output.IsEOF();
}

void CZipDeflateStream::Flush()
{
	m_zStream.next_in = nullptr;
	m_zStream.avail_in = 0;
	Deflate(Z_FINISH);
}

uint32_t CZipDeflateStream::GetCrc() const
{
	return m_crc;
}

uint64_t CZipDeflateStream::GetCompressedLength() const
{
	return m_compressedLength;
}

uint64_t CZipDeflateStream::GetUncompressedLength() const
{
	return m_uncompressedLength;
}

void CZipDeflateStream::Deflate(int flush)
{
	Bytef buffer[BUFFER_SIZE];
	// A completely filled buffer may mean that zlib has more to give, so it is called again until
	// some room stays unused. With 20000 bytes pending, the passes yield 8192, 8192 and 3616.
	do
	{
		m_zStream.next_out = buffer;
		m_zStream.avail_out = BUFFER_SIZE;
		int result = deflate(&m_zStream, flush);
		// Z_BUF_ERROR is let through: it only says that nothing was left to do, as after a pass
		// that filled the buffer exactly.
		if(result == Z_STREAM_ERROR)
		{
			throw std::runtime_error("Error while deflating.");
		}
		uint32_t produced = BUFFER_SIZE - m_zStream.avail_out;
		if(produced != 0)
		{
			// A full disk must fail the save, not yield a cut archive.
			if(m_output.Write(buffer, produced) != produced)
			{
				throw std::runtime_error("Error while writing to stream.");
			}
			m_compressedLength += produced;
		}
	} while(m_zStream.avail_out == 0);
}
