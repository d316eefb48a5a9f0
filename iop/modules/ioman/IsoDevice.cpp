/*
 * Opens files on the mounted disc image, which it borrows afresh for each call, after turning the
 * guest's backslashes into slashes.
 */
#include "iop/modules/ioman/IsoDevice.h"
#include <algorithm>
#include <string>
#include "ps2/disc/ISO9660.h"

using namespace Iop::Ioman;

CIsoDevice::CIsoDevice(ImageGetter image)
    : m_image(std::move(image))
{
}

std::unique_ptr<Framework::CStream> CIsoDevice::GetFile(uint32_t flags, const char* path)
{
	// An empty getter counts as no disc; calling it would throw.
	CISO9660* image = m_image ? m_image() : nullptr;
	if(flags != OPEN_READ || image == nullptr)
	{
		return nullptr;
	}
	std::string discPath(path);
	std::replace(discPath.begin(), discPath.end(), '\\', '/');
	return image->Open(discPath.c_str());
}
