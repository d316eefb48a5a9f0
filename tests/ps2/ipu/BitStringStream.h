/*
 * Lets a test spell a bitstream as text. The constructor keeps just the digits, peeks assemble a
 * value from the current position, and GetBits alone moves that position. The byte-alignment and
 * LSB-first calls throw, so a decoder that reaches for them fails its test.
 */
#pragma once

#include <stdexcept>
#include <string>
#include "framework/BitStream.h"

namespace TestSupport
{
	// Bits from a text of 0s and 1s (spaces ignored), most significant
	// first. Past the end it reads zeros and counts them as overrun.
	class CBitStringStream : public Framework::CBitStream
	{
	public:
		explicit CBitStringStream(const std::string& text)
		{
			for(char character : text)
			{
				if(character == '0' || character == '1')
				{
					m_bits.push_back(character);
				}
				else if(character != ' ')
				{
					throw std::invalid_argument("not a bit: " + text);
				}
			}
		}

		uint32_t GetBitsLsbFirst(uint8_t) override
		{
			throw std::logic_error("not used");
		}
		uint32_t GetBits(uint8_t count) override
		{
			uint32_t value = PeekBits(count);
			// Not clamped to the text, so a position above GetSize() shows how far a reader
			// overran.
			m_position += count;
			return value;
		}
		uint32_t PeekBitsLsbFirst(uint8_t) override
		{
			throw std::logic_error("not used");
		}
		// With "101" at position 1, PeekBits(4) gives 0100, or 4.
		uint32_t PeekBits(uint8_t count) override
		{
			uint32_t value = 0;
			for(uint32_t i = 0; i < count; i++)
			{
				size_t index = m_position + i;
				value = (value << 1) | ((index < m_bits.size() && m_bits[index] == '1') ? 1 : 0);
			}
			return value;
		}
		void SeekToByteAlign() override
		{
			throw std::logic_error("not used");
		}
		bool IsOnByteBoundary() override
		{
			throw std::logic_error("not used");
		}

		size_t GetPosition() const
		{
			return m_position;
		}
		size_t GetSize() const
		{
			return m_bits.size();
		}

	private:
		std::string m_bits;
		size_t m_position = 0;
	};
}
