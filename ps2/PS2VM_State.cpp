#include "ps2/PS2VM.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "framework/state/MemoryStateFile.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"

namespace
{
	const char* const TEMPORARY_FILE_EXTENSION = ".tmp";
	const char* const XML_MEMBER_EXTENSION = ".xml";

	// Reads what is left of an archive member, so that the archive checks its
	// size and CRC.
	void SkipMemberRest(Framework::CStream& member)
	{
		uint8_t buffer[0x1000];
		while(member.Read(buffer, sizeof(buffer)) != 0)
		{
		}
	}

	bool IsXmlMemberName(const std::string& name)
	{
		size_t extensionSize = strlen(XML_MEMBER_EXTENSION);
		return name.size() >= extensionSize &&
		       name.compare(name.size() - extensionSize, extensionSize, XML_MEMBER_EXTENSION) == 0;
	}

	// Reads a whole member as its component will: it must be there, intact,
	// and parse when it is an XML document.
	void CheckStateMember(Framework::CZipArchiveReader& archive, const std::string& name)
	{
		auto member = archive.OpenMember(name.c_str());
		if(IsXmlMemberName(name))
		{
			std::unique_ptr<Framework::Xml::CNode> document(Framework::Xml::CParser::Parse(*member));
			if(!document)
			{
				throw std::runtime_error("Invalid state member.");
			}
		}
		SkipMemberRest(*member);
	}
}

//---------------------------------------------------------------------------
// Save states

uint32_t CPS2VM::SaveState(const char* path)
{
	if(path == nullptr)
	{
		return 1;
	}
	std::string pathText(path);
	uint32_t result = 1;
	m_mailBox.SendCall([&]() { SaveVMState(pathText.c_str(), result); }, true);
	return result;
}

uint32_t CPS2VM::LoadState(const char* path)
{
	if(path == nullptr)
	{
		return 1;
	}
	std::string pathText(path);
	uint32_t result = 1;
	m_mailBox.SendCall([&]() { LoadVMState(pathText.c_str(), result); }, true);
	return result;
}

CPS2VM::COMPONENT CPS2VM::MakeRawComponent(std::vector<RAW_MEMBER> members)
{
	COMPONENT component;
	for(const RAW_MEMBER& member : members)
	{
		component.stateMembers.push_back(member.name);
	}
	component.saveState = [members](Framework::CZipArchiveWriter& archive)
	{
		for(const RAW_MEMBER& member : members)
		{
			archive.AddFile(new CMemoryStateFile(member.name, member.memory, member.size));
		}
	};
	// A member shorter than its memory leaves the rest as it is; a longer
	// one is cut.
	component.loadState = [members](Framework::CZipArchiveReader& archive)
	{
		for(const RAW_MEMBER& member : members)
		{
			auto stream = archive.OpenMember(member.name);
			stream->Read(member.memory, member.size);
			SkipMemberRest(*stream);
		}
	};
	return component;
}

std::vector<std::string> CPS2VM::StateMembersOf(const COMPONENT& component)
{
	std::vector<std::string> names = component.stateMembers;
	if(component.listStateMembers)
	{
		std::vector<std::string> listed = component.listStateMembers();
		names.insert(names.end(), listed.begin(), listed.end());
	}
	return names;
}

void CPS2VM::SaveVMState(const char* path, uint32_t& result)
{
	result = 1;
	if(m_gs == nullptr)
	{
		printf("PS2VM: GS Handler was not instancied. Cannot save state.\r\n");
		return;
	}
	std::filesystem::path temporaryPath;
	try
	{
		Framework::CZipArchiveWriter archive;
		for(const COMPONENT& component : m_components)
		{
			if(component.saveState)
			{
				component.saveState(archive);
			}
		}

		// The slot's previous state must survive a failed save: the archive
		// goes beside it and replaces it only once it is whole on the disk.
		std::filesystem::path targetPath = Framework::PathFromUtf8(path);
		if(!targetPath.has_filename())
		{
			return;
		}
		std::filesystem::path writtenPath = targetPath;
		writtenPath += TEMPORARY_FILE_EXTENSION;
		FILE* file = Framework::Platform::OpenFile(writtenPath, "wb");
		if(file == nullptr)
		{
			return;
		}
		temporaryPath = writtenPath;
		{
			Framework::CStdStream stream(file);
			archive.Write(stream);
			stream.Flush();
			if(!Framework::Platform::SyncFile(file))
			{
				throw std::runtime_error("Error while writing to stream.");
			}
		}
		if(!Framework::Platform::RenameReplacing(temporaryPath, targetPath))
		{
			throw std::runtime_error("Error while writing to stream.");
		}
	}
	catch(...)
	{
		if(!temporaryPath.empty())
		{
			std::error_code error;
			std::filesystem::remove(temporaryPath, error);
		}
		return;
	}
	printf("PS2VM: Saved state to file '%s'.\r\n", path);
	result = 0;
}

void CPS2VM::LoadVMState(const char* path, uint32_t& result)
{
	result = 1;
	if(m_gs == nullptr)
	{
		printf("PS2VM: GS Handler was not instancied. Cannot load state.\r\n");
		return;
	}
	bool changed = false;
	try
	{
		FILE* file = Framework::Platform::OpenFile(Framework::PathFromUtf8(path), "rb");
		Framework::CStdStream stream(file);
		Framework::CZipArchiveReader archive(stream);

		// Everything is read and checked before the machine changes, so that
		// a damaged or incomplete archive leaves it as it was.
		auto listed = archive.ListMemberNames("[\\s\\S]*");
		std::set<std::string> present(listed.begin(), listed.end());
		std::vector<bool> loaded;
		for(const COMPONENT& component : m_components)
		{
			std::vector<std::string> names = StateMembersOf(component);
			if(!component.archiveMemberPattern.empty())
			{
				auto found = archive.ListMemberNames(component.archiveMemberPattern.c_str());
				names.insert(names.end(), found.begin(), found.end());
			}
			bool older = component.absentFromOlderArchives &&
			             std::none_of(names.begin(), names.end(),
			                          [&present](const std::string& name) { return present.count(name) != 0; });
			loaded.push_back(!older);
			if(older)
			{
				continue;
			}
			for(const std::string& name : names)
			{
				CheckStateMember(archive, name);
			}
		}

		changed = true;
		for(size_t index = 0; index < m_components.size(); index++)
		{
			const COMPONENT& component = m_components[index];
			if(loaded[index])
			{
				if(component.loadState)
				{
					component.loadState(archive);
				}
			}
			else if(component.loadOlderArchive)
			{
				component.loadOlderArchive();
			}
		}
	}
	catch(...)
	{
		if(changed)
		{
			// Only a failure the checks could not foresee gets here (memory
			// running out, the file changing under the load): the machine is
			// part old, part new and must not run on as if nothing happened.
			ClearBlockCaches();
			bool wasRunning = (m_status == RUNNING);
			m_status = PAUSED;
			RaiseStateSignals(wasRunning);
		}
		return;
	}
	printf("PS2VM: Loaded state from file '%s'.\r\n", path);
	ClearBlockCaches();
	result = 0;
	RaiseStateSignals(false);
}

void CPS2VM::RaiseStateSignals(bool runningStateChanged)
{
	// The state call's result stands whatever an observer does.
	try
	{
		if(runningStateChanged)
		{
			OnRunningStateChange();
		}
		OnMachineStateChange();
	}
	catch(const std::exception& exception)
	{
		printf("PS2VM: %s\r\n", exception.what());
	}
	catch(...)
	{
	}
}
