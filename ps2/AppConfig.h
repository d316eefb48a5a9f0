#pragma once

#include <filesystem>
#include "framework/Config.h"
#include "framework/Singleton.h"

// The program's preference store, "Config.xml" in the data folder under the
// user's documents folder.
class CAppConfig : public Framework::CConfig, public CSingleton<CAppConfig>
{
public:
	CAppConfig();

	CAppConfig(const CAppConfig&) = delete;
	CAppConfig& operator=(const CAppConfig&) = delete;

	// The data folder; not created.
	static std::filesystem::path GetBasePath();
	// Creates the missing levels of the data folder and returns the path of
	// the configuration file in it.
	static std::filesystem::path BuildConfigPath();
};
