/*
 * Mounts a disc image or a physical drive as the machine's cdrom0 and keeps its path in the
 * application preferences. The form of the path picks the stream, and the CISO9660 built on it
 * takes that stream over. MountCdrom0 catches standard exceptions from opening or parsing and
 * prints them, so callers learn the outcome from GetCdrom0, which returns null when nothing is
 * mounted.
 */
#include <cstdio>
#include <stdexcept>
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "ps2/AppConfig.h"
#include "ps2/PS2VM.h"
#include "ps2/PS2VM_Preferences.h"
#include "ps2/disc/IszImageStream.h"

namespace
{
	bool IsCompressedImagePath(const std::string& path)
	{
		// Without this test, size() - 4 would wrap around for a short path and substr would throw.
		if(path.size() < 4)
		{
			return false;
		}
		std::string extension = path.substr(path.size() - 4);
		for(char& character : extension)
		{
			if(character >= 'A' && character <= 'Z')
			{
				character = static_cast<char>(character - 'A' + 'a');
			}
		}
		return extension == ".isz";
	}

	std::unique_ptr<Framework::CStream> OpenImageFile(const std::string& path)
	{
		return std::make_unique<Framework::CStdStream>(
		    Framework::Platform::OpenFile(Framework::PathFromUtf8(path), "rb"));
	}

	// Drive paths read \\.\E: (the letter at index 4).
	std::unique_ptr<Framework::CStream> OpenDrive(const std::string& path)
	{
		if(path.size() < 5)
		{
			throw std::runtime_error("Invalid drive path.");
		}
		return Framework::Platform::OpenVolumeStream(path[4]);
	}
}

void CPS2VM::MountCdrom0(const std::string& path)
{
	if(!path.empty())
	{
		try
		{
			std::unique_ptr<Framework::CStream> stream;
			if(IsCompressedImagePath(path))
			{
				stream = std::make_unique<CIszImageStream>(OpenImageFile(path));
			}
			else if(path[0] == '\\')
			{
				stream = OpenDrive(path);
			}
			else
			{
				stream = OpenImageFile(path);
			}
			m_cdrom0 = std::make_unique<CISO9660>(std::move(stream));
			// The disc modules (cdvdman, cdvdfsv) are given the image here
			// once they join.
		}
		catch(const std::exception& error)
		{
			// A failed mount also drops the image mounted before, while the code below still
			// stores the new path.
			m_cdrom0.reset();
			printf("PS2VM: Error mounting cdrom0 device: %s\r\n", error.what());
		}
	}
	RegisterCdrom0Preference();
	if(auto preference = CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH))
	{
		preference->SetValue(path.c_str());
	}
}

void CPS2VM::UnmountCdrom0()
{
	// The disc modules let go of the image here first, once they join.
	m_cdrom0.reset();
}

void CPS2VM::MountCdrom0FromPreference()
{
	UnmountCdrom0();
	// The lookup below needs the preference to be registered first.
	RegisterCdrom0Preference();
	auto preference = CAppConfig::GetInstance().FindStringPreference(PREF_PS2_CDROM0_PATH);
	MountCdrom0(preference ? preference->GetValue() : std::string());
}

CISO9660* CPS2VM::GetCdrom0() const
{
	return m_cdrom0.get();
}
