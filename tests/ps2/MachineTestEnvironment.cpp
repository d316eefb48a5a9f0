#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace
{
	// The machine creates its folders under the documents folder: keep them
	// in a folder of the test run's own (the Windows build runs in a
	// throw-away Wine prefix already).
	class CDocumentsEnvironment : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
#ifndef _WIN32
			m_path = std::filesystem::temp_directory_path() /
			         ("tarvex_ps2_tests_" + std::to_string(static_cast<long>(getpid())));
			std::filesystem::create_directories(m_path);
			setenv("TARVEX_DOCUMENTS", m_path.c_str(), 1);
#endif
		}
		void TearDown() override
		{
#ifndef _WIN32
			std::error_code error;
			std::filesystem::remove_all(m_path, error);
#endif
		}

	private:
		std::filesystem::path m_path;
	};

	const auto* g_environment = ::testing::AddGlobalTestEnvironment(new CDocumentsEnvironment());
}
