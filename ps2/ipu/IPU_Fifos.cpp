/*
 * Moves data between the emulation thread, the IPU thread and the output sink. The input FIFO is
 * filled and read under a mutex; a reader that finds too little goes through WaitOnce, which also
 * serves abort and flush requests. The output FIFO gathers bytes and offers the sink whole
 * quadwords, keeping the rest. The intermediate FIFO joins block decoding to colour conversion
 * within one command, so it has no lock: a macroblock is written, then read back.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include "ps2/ipu/IPU.h"

//---------------------------------------------------------------------------
// Output FIFO

CIPU::COUTFIFO::COUTFIFO(const std::atomic<bool>& abort)
    : m_abort(abort)
{
}

void CIPU::COUTFIFO::Write(const void* data, uint32_t size)
{
	auto bytes = static_cast<const uint8_t*>(data);
	if(m_buffer.capacity() < m_buffer.size() + size)
	{
		// Capacity grows in steps of 512 bytes: a need of 700 reserves 1024.
		m_buffer.reserve((m_buffer.size() + size + 511) & ~511U);
	}
	m_buffer.insert(m_buffer.end(), bytes, bytes + size);
}

void CIPU::COUTFIFO::Flush()
{
	// An abandoned command's output must not reach the next program's memory.
	if(m_abort)
	{
		throw CAbort();
	}
	uint32_t quadwords = static_cast<uint32_t>(m_buffer.size() / 16);
	if(quadwords == 0)
	{
		return;
	}
	// The sink may take less than offered. Its answer is capped, as a larger one would make the
	// erase run past the end.
	uint32_t taken = std::min(m_sink(m_buffer.data(), quadwords), quadwords);
	// What was not taken moves to the front, so the next flush offers it first and order is kept.
	m_buffer.erase(m_buffer.begin(), m_buffer.begin() + taken * 16);
}

void CIPU::COUTFIFO::Clear()
{
	m_buffer.clear();
}

void CIPU::COUTFIFO::SetSink(const OutputSink& sink)
{
	m_sink = sink;
}

uint32_t CIPU::COUTFIFO::GetSize() const
{
	return static_cast<uint32_t>(m_buffer.size());
}

//---------------------------------------------------------------------------
// Input FIFO

CIPU::CINFIFO::CINFIFO(const std::atomic<bool>& abort, std::atomic<bool>& flushRequest)
    : m_abort(abort)
    , m_flushRequest(flushRequest)
{
	memset(m_buffer, 0, sizeof(m_buffer));
}

void CIPU::CINFIFO::Write(const void* data, uint32_t size)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if(m_size + size > IN_FIFO_SIZE)
	{
		return;
	}
	memcpy(m_buffer + m_size, data, size);
	m_size += size;
	m_dataAvailable.notify_all();
}

uint32_t CIPU::CINFIFO::WriteQuadwords(const uint8_t* data, uint32_t count)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// With 200 bytes held, 40 are free and two quadwords fit; the caller learns from the result
	// what to send again.
	uint32_t taken = std::min(count, (IN_FIFO_SIZE - m_size) / 16);
	memcpy(m_buffer + m_size, data, taken * 16);
	m_size += taken * 16;
	if(taken != 0)
	{
		m_dataAvailable.notify_all();
	}
	return taken;
}

void CIPU::CINFIFO::SetFlushHandler(const std::function<void()>& handler)
{
	// Takes no lock: CIPU's constructor sets the handler before it starts the IPU thread.
	m_flushHandler = handler;
}

void CIPU::CINFIFO::WakeUp()
{
	// Callers set their flag first. Taking the lock then means the notification cannot fall
	// between a reader's check of the flags and its wait, where it would be lost.
	std::lock_guard<std::mutex> lock(m_mutex);
	m_dataAvailable.notify_all();
}

// Handles one event and returns; callers loop and test their condition again, which also covers
// spurious wakeups. The abort is checked first, so an abandoned command does not flush.
void CIPU::CINFIFO::WaitOnce(std::unique_lock<std::mutex>& lock)
{
	if(m_abort)
	{
		throw CAbort();
	}
	if(m_flushRequest.exchange(false))
	{
		// Channel 3 started while this command waits for input: the output
		// it made so far goes now, not after the command.
		lock.unlock();
		if(m_flushHandler)
		{
			m_flushHandler();
		}
		lock.lock();
		// Back to the caller without waiting, since data may have arrived while the lock was
		// released.
		return;
	}
	m_dataAvailable.wait(lock);
}

void CIPU::CINFIFO::WaitForBits(std::unique_lock<std::mutex>& lock, uint32_t count)
{
	// Compared as signed numbers because the position can lie beyond the data: an empty FIFO with
	// bit index 5 has -5 bits, which unsigned would look like plenty.
	while(static_cast<int32_t>(m_size * 8) - static_cast<int32_t>(m_bitPosition) < static_cast<int32_t>(count))
	{
		WaitOnce(lock);
	}
}

void CIPU::CINFIFO::WaitForBytes(std::unique_lock<std::mutex>& lock, uint32_t count)
{
	while(m_size < count)
	{
		WaitOnce(lock);
	}
}

// Reads from the highest bit of a byte down: in 0xA5, three bits from position 2 are 100, or 4.
// The caller holds the lock and has made sure the bits are there.
uint32_t CIPU::CINFIFO::ReadBits(uint32_t position, uint8_t count) const
{
	uint32_t value = 0;
	for(uint32_t i = 0; i < count; i++)
	{
		uint32_t bit = position + i;
		value = (value << 1) | ((m_buffer[bit / 8] >> (7 - (bit % 8))) & 1);
	}
	return value;
}

uint32_t CIPU::CINFIFO::PeekBits(uint8_t count)
{
	if(count > 32)
	{
		throw std::invalid_argument("Too many bits.");
	}
	std::unique_lock<std::mutex> lock(m_mutex);
	WaitForBits(lock, count);
	return ReadBits(m_bitPosition, count);
}

uint32_t CIPU::CINFIFO::GetBits(uint8_t count)
{
	if(count > 32)
	{
		throw std::invalid_argument("Too many bits.");
	}
	// Peek and skip under one lock: the decoder reads bit by bit.
	std::unique_lock<std::mutex> lock(m_mutex);
	WaitForBits(lock, count);
	uint32_t value = ReadBits(m_bitPosition, count);
	Advance(lock, count);
	return value;
}

void CIPU::CINFIFO::SkipBits(uint32_t count)
{
	if(count == 0)
	{
		return;
	}
	std::unique_lock<std::mutex> lock(m_mutex);
	Advance(lock, count);
}

// Moves the position on and drops quadwords that are used up: from 120, a skip of 20 reaches 140,
// drops 16 bytes and leaves 12. GetBits has its bits already and does not block here, but SkipBits
// may wait for the quadword it has to drop.
void CIPU::CINFIFO::Advance(std::unique_lock<std::mutex>& lock, uint32_t count)
{
	m_bitPosition += count;
	while(m_bitPosition >= 128)
	{
		WaitForBytes(lock, 16);
		memmove(m_buffer, m_buffer + 16, m_size - 16);
		m_size -= 16;
		m_bitPosition -= 128;
	}
}

uint32_t CIPU::CINFIFO::PeekAvailableBits(uint8_t count)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	int32_t available = static_cast<int32_t>(m_size * 8) - static_cast<int32_t>(m_bitPosition);
	uint8_t read = static_cast<uint8_t>(std::clamp<int32_t>(available, 0, count));
	// Leaving early also avoids shifting by 32 below, which is undefined for a 32-bit value.
	if(read == 0)
	{
		return 0;
	}
	uint32_t value = ReadBits(m_bitPosition, read);
	// Eight bits 0xAB read for a count of 32 come back as 0xAB000000.
	return (read == 32) ? value : (value << (count - read));
}

uint32_t CIPU::CINFIFO::GetSize()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_size;
}

uint32_t CIPU::CINFIFO::GetBitIndex()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	return m_bitPosition;
}

void CIPU::CINFIFO::GetState(uint32_t& size, uint32_t& bitIndex)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	size = m_size;
	bitIndex = m_bitPosition;
}

void CIPU::CINFIFO::SetBitIndex(uint32_t index)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_bitPosition = index;
}

// Empties the FIFO but leaves the bit position, which callers set afterwards with SetBitIndex.
void CIPU::CINFIFO::Reset()
{
	std::lock_guard<std::mutex> lock(m_mutex);
	m_size = 0;
}

uint32_t CIPU::CINFIFO::GetBitsLsbFirst(uint8_t)
{
	return 0;
}

uint32_t CIPU::CINFIFO::PeekBitsLsbFirst(uint8_t)
{
	return 0;
}

void CIPU::CINFIFO::SeekToByteAlign() {}

bool CIPU::CINFIFO::IsOnByteBoundary()
{
	return false;
}

//---------------------------------------------------------------------------
// IDEC's intermediate FIFO

void CIPU::CIDecFifo::Write(const void* data, uint32_t size)
{
	// 16-bit samples in, saturated bytes out.
	auto samples = static_cast<const int16_t*>(data);
	uint32_t count = size / 2;
	// Samples beyond one macroblock are dropped, so Reset must come before the next one.
	for(uint32_t i = 0; i < count && m_writeIndex < BUFFER_SIZE; i++)
	{
		m_buffer[m_writeIndex++] = static_cast<uint8_t>(std::clamp<int32_t>(samples[i], 0, 255));
	}
}

// Nothing to push on: ConvertColorSpace fetches the bytes itself.
void CIPU::CIDecFifo::Flush() {}

void CIPU::CIDecFifo::Reset()
{
	m_writeIndex = 0;
	m_readIndex = 0;
}

uint32_t CIPU::CIDecFifo::GetBits(uint8_t)
{
	// Running out is an error rather than a wait, as the writer is on the same thread and could
	// not supply more.
	if(m_readIndex >= BUFFER_SIZE)
	{
		throw std::runtime_error("Intermediate FIFO read past its end.");
	}
	return m_buffer[m_readIndex++];
}

// The colour converter reads through GetBits alone; this and the remaining stream operations
// throw.
uint32_t CIPU::CIDecFifo::GetBitsLsbFirst(uint8_t)
{
	throw std::exception();
}

uint32_t CIPU::CIDecFifo::PeekBitsLsbFirst(uint8_t)
{
	throw std::exception();
}

uint32_t CIPU::CIDecFifo::PeekBits(uint8_t)
{
	throw std::exception();
}

void CIPU::CIDecFifo::SeekToByteAlign()
{
	throw std::exception();
}

bool CIPU::CIDecFifo::IsOnByteBoundary()
{
	throw std::exception();
}
