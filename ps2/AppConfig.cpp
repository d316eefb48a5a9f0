/*
 * Builds the path of the preference file, creating its folder on the way, before the CConfig base
 * is constructed with that path.
 */
#include "ps2/AppConfig.h"
#include "framework/PathUtils.h"

#define BASE_DATA_PATH "Orvane Data Files"
#define CONFIG_FILENAME "Config.xml"

CAppConfig::CAppConfig()
    : CConfig(BuildConfigPath())
{
}

std::filesystem::path CAppConfig::GetBasePath()
{
	return Framework::GetDocumentsPath() / BASE_DATA_PATH;
}

std::filesystem::path CAppConfig::BuildConfigPath()
{
	std::filesystem::path basePath = GetBasePath();
	Framework::CreatePathDirectories(basePath);
	return basePath / CONFIG_FILENAME;
}
