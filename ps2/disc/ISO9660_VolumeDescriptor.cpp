/*
 * Reads and checks the start of the volume descriptor, then keeps the few fields the getters
 * return. All of the work is done in the constructor, so an object that exists has passed the
 * checks. The path table address it yields is a sector number, which CPathTable turns into a byte
 * offset.
 */
#include "ps2/disc/ISO9660_VolumeDescriptor.h"
#include <cstring>
#include <stdexcept>
#include "ps2/disc/DiscBytes.h"

using namespace ISO9660;

namespace
{
	enum
	{
		TYPE_PRIMARY = 1,
		// Just enough to reach the end of the last field used: 4 bytes at offset 144.
		DESCRIPTOR_READ_SIZE = 148,
		STANDARD_ID_OFFSET = 1,
		VOLUME_ID_OFFSET = 40,
		L_PATH_TABLE_OFFSET = 140,
		OPTIONAL_L_PATH_TABLE_OFFSET = 144,
	};

}

CVolumeDescriptor::CVolumeDescriptor(Framework::CStream& stream)
{
	uint8_t descriptor[DESCRIPTOR_READ_SIZE] = {};
	stream.Seek(DESCRIPTOR_POSITION, Framework::FromStart);
	// An image too short to hold the descriptor is no disc either.
	uint64_t read = stream.Read(descriptor, sizeof(descriptor));
	if(read != sizeof(descriptor) || descriptor[0] != TYPE_PRIMARY ||
	   memcmp(descriptor + STANDARD_ID_OFFSET, "CD001", 5) != 0)
	{
		throw std::runtime_error("Invalid ISO9660 Volume Descriptor.");
	}
	m_type = descriptor[0];
	memcpy(m_standardId, descriptor + STANDARD_ID_OFFSET, 5);
	// Fills 32 of the 33 bytes; the last stays zero and ends the string. Spaces that pad the name
	// on the disc are kept.
	memcpy(m_volumeId, descriptor + VOLUME_ID_OFFSET, 32);
	m_lPathTableAddress = DiscBytes::Read32(descriptor + L_PATH_TABLE_OFFSET);
	m_optionalLPathTableAddress = DiscBytes::Read32(descriptor + OPTIONAL_L_PATH_TABLE_OFFSET);
}

uint8_t CVolumeDescriptor::GetType() const
{
	return m_type;
}

const char* CVolumeDescriptor::GetStandardId() const
{
	return m_standardId;
}

const char* CVolumeDescriptor::GetVolumeId() const
{
	return m_volumeId;
}

uint32_t CVolumeDescriptor::GetLPathTableAddress() const
{
	return m_lPathTableAddress;
}

uint32_t CVolumeDescriptor::GetOptionalLPathTableAddress() const
{
	return m_optionalLPathTableAddress;
}
