/*
 * Keeps the debugger's function names and comments for each executable in an XML file under the
 * tags folder. Saving builds the whole document in memory, writes it to a temporary file and
 * renames that over the old one; loading hands each node back to the list it came from. Both are
 * best effort: failures are swallowed and the caller is not told.
 */
#include "ps2/PS2VM.h"
#include "framework/MemStream.h"
#include "framework/PathUtils.h"
#include "framework/Platform.h"
#include "framework/StdStream.h"
#include "framework/xml/Node.h"
#include "framework/xml/Parser.h"
#include "framework/xml/Writer.h"
#include "iop/bios/BiosBase.h"

namespace
{
	const char* const TAGS_FOLDER = "./tags";
	const char* const TAGS_FILE_EXTENSION = ".tags.xml";
}

std::filesystem::path CPS2VM::MakeTagsFilePath(const char* executableName)
{
	return std::filesystem::path(TAGS_FOLDER) /
	       Framework::PathFromUtf8(Framework::MakeSafeFileName(executableName) + TAGS_FILE_EXTENSION);
}

void CPS2VM::LoadDebugTags(const char* executableName)
{
	try
	{
		std::filesystem::path path = MakeTagsFilePath(executableName);
		Framework::CreatePathDirectories(path.parent_path());
		FILE* file = Framework::Platform::OpenFile(path, "rb");
		// An executable without saved tags is the normal case here, and the current lists stay as
		// they are.
		if(file == nullptr)
		{
			return;
		}
		Framework::CStdStream stream(file);
		std::unique_ptr<Framework::Xml::CNode> document(Framework::Xml::CParser::Parse(stream));
		if(!document)
		{
			return;
		}
		Framework::Xml::CNode* tags = document->FindChild("tags");
		if(tags == nullptr)
		{
			return;
		}
		// These node names must match the ones SaveDebugTags writes, since a list whose node is
		// not found is skipped silently.
		const std::pair<const char*, CMIPSTags*> lists[] = {
		    {"ee_functions", &m_ee.functions},
		    {"ee_comments", &m_ee.comments},
		    {"vu1_functions", &m_vu1.functions},
		    {"vu1_comments", &m_vu1.comments},
		};
		for(const auto& list : lists)
		{
			if(Framework::Xml::CNode* node = tags->FindChild(list.first))
			{
				list.second->Unserialize(node);
			}
		}
		if(Framework::Xml::CNode* iop = tags->FindChild("iop"))
		{
			CMIPSCpu& context = m_iop.m_cpu;
			if(Framework::Xml::CNode* node = iop->FindChild("functions"))
			{
				context.functions.Unserialize(node);
			}
			if(Framework::Xml::CNode* node = iop->FindChild("comments"))
			{
				context.comments.Unserialize(node);
			}
			// The kernel reads its module list from the same node.
			if(const auto& bios = m_iop.GetBios())
			{
				bios->LoadDebugTags(*iop);
			}
		}
	}
	catch(...)
	{
	}
}

void CPS2VM::SaveDebugTags(const char* executableName)
{
	// Declared outside the try block so that the cleanup at the end can still see it after an
	// exception. It stays empty until there is a path to clean up.
	std::filesystem::path temporaryPath;
	try
	{
		std::filesystem::path path = MakeTagsFilePath(executableName);
		Framework::CreatePathDirectories(path.parent_path());

		Framework::Xml::CNode tags("tags", true);
		m_ee.functions.Serialize(&tags, "ee_functions");
		m_ee.comments.Serialize(&tags, "ee_comments");
		m_vu1.functions.Serialize(&tags, "vu1_functions");
		m_vu1.comments.Serialize(&tags, "vu1_comments");
		auto iop = tags.AppendChild(new Framework::Xml::CNode("iop", true));
		m_iop.m_cpu.functions.Serialize(iop, "functions");
		m_iop.m_cpu.comments.Serialize(iop, "comments");
		if(const auto& bios = m_iop.GetBios())
		{
			bios->SaveDebugTags(*iop);
		}
		// Serializing into memory first means that an exception while the tree is built or written
		// out leaves the disk file untouched.
		Framework::CMemStream text;
		Framework::Xml::CWriter::WriteTree(text, &tags);

		// The user's comments must survive a failed write: write beside the
		// file and rename over it.
		temporaryPath = path;
		temporaryPath += ".tmp";
		FILE* file = Framework::Platform::OpenFile(temporaryPath, "wb");
		if(file == nullptr)
		{
			return;
		}
		bool written = fwrite(text.GetBuffer(), 1, text.GetSize(), file) == text.GetSize();
		// The call stands before && written on purpose: the sync, and above all the fclose below,
		// must run even after a short write, or the file would stay open.
		written = Framework::Platform::SyncFile(file) && written;
		written = (fclose(file) == 0) && written;
		if(written && Framework::Platform::RenameReplacing(temporaryPath, path))
		{
			return;
		}
	}
	catch(...)
	{
	}
	// A successful save has already returned, so this removes what a failed write or rename left
	// behind. The error_code overload keeps a failing removal from throwing.
	if(!temporaryPath.empty())
	{
		std::error_code error;
		std::filesystem::remove(temporaryPath, error);
	}
}
