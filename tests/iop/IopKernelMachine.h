#pragma once

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include "iop/SubSystem.h"
#include "iop/bios/IopBios.h"

// The IOP with its kernel attached and reset, as the machine sets it up.
class CIopKernelMachine
{
public:
	CIopKernelMachine()
	    : subSystem(std::make_unique<Iop::CSubSystem>())
	{
		Reset();
	}

	void Reset()
	{
		subSystem->Reset();
		bios = std::make_shared<CIopBios>(subSystem->m_cpu, subSystem->m_ram);
		bios->SetCodeCache(&subSystem->m_executor);
		subSystem->SetBios(bios);
		bios->Reset();
	}

	template <size_t SIZE> void Load(const uint32_t (&words)[SIZE], uint32_t address)
	{
		ASSERT_LE(address + SIZE * 4, static_cast<size_t>(Iop::CSubSystem::IOP_RAM_SIZE));
		memcpy(subSystem->m_ram + address, words, SIZE * 4);
	}

	// A started thread at the entry, switched to at once (as the module
	// loader starts a module's entry).
	uint32_t StartThread(uint32_t entry, uint32_t priority, uint32_t stackSize = 0x1000)
	{
		uint32_t id = bios->CreateThread(entry, priority, stackSize);
		EXPECT_NE(CIopBios::INVALID_ID, id);
		bios->StartThread(id);
		bios->Reschedule();
		return id;
	}

	// Slices until the predicate holds; false when it never did.
	bool RunUntil(const std::function<bool()>& predicate, unsigned int maxSlices = 100000)
	{
		for(unsigned int slice = 0; slice < maxSlices; slice++)
		{
			if(predicate())
			{
				return true;
			}
			subSystem->ExecuteCpu(false);
		}
		return predicate();
	}

	uint32_t Word(uint32_t address) const
	{
		uint32_t value = 0;
		memcpy(&value, subSystem->m_ram + address, 4);
		return value;
	}

	uint64_t DoubleWord(uint32_t address) const
	{
		uint64_t value = 0;
		memcpy(&value, subSystem->m_ram + address, 8);
		return value;
	}

	void SetWord(uint32_t address, uint32_t value)
	{
		memcpy(subSystem->m_ram + address, &value, 4);
	}

	std::vector<uint32_t> Words(uint32_t address, uint32_t count) const
	{
		std::vector<uint32_t> words;
		for(uint32_t i = 0; i < count; i++)
		{
			words.push_back(Word(address + 4 * i));
		}
		return words;
	}

	std::vector<uint8_t> Ram() const
	{
		return std::vector<uint8_t>(subSystem->m_ram, subSystem->m_ram + Iop::CSubSystem::IOP_RAM_SIZE);
	}

	std::unique_ptr<Iop::CSubSystem> subSystem;
	std::shared_ptr<CIopBios> bios;
};
