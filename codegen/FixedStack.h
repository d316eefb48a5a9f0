#pragma once

#include <cstdint>
#include <stdexcept>

// A stack of 32-bit words with a fixed capacity: the code generator's
// operand and if-block stacks, which must never allocate.
template <uint32_t CAPACITY> class CFixedStack
{
public:
	void Push(uint32_t value)
	{
		if(m_index == 0)
		{
			throw std::runtime_error("Stack Full.");
		}
		m_items[--m_index] = value;
	}

	uint32_t Pull()
	{
		if(m_index == CAPACITY)
		{
			throw std::runtime_error("Stack Empty.");
		}
		return m_items[m_index++];
	}

	uint32_t GetAt(uint32_t depth) const
	{
		if(depth >= CAPACITY - m_index)
		{
			throw std::runtime_error("Invalid Address.");
		}
		return m_items[m_index + depth];
	}

	void SetAt(uint32_t depth, uint32_t value)
	{
		if(depth >= CAPACITY - m_index)
		{
			throw std::runtime_error("Invalid Address.");
		}
		m_items[m_index + depth] = value;
	}

	uint32_t GetCount() const
	{
		return CAPACITY - m_index;
	}

	void Reset()
	{
		m_index = CAPACITY;
	}

private:
	uint32_t m_items[CAPACITY] = {};
	uint32_t m_index = CAPACITY;
};
