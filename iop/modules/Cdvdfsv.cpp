/*
 * Serves disc requests that reach the IOP as remote calls. Five servers are registered with the
 * SIF manager, and each passes its calls to an Invoke method that picks the action by method
 * number, takes request words through Arg and writes results through Answer. Sector reads go from
 * the disc image into EE or IOP RAM, and the matching write handler then learns which range
 * changed. The image is set separately; until then nothing is read and searches fail. The stream
 * position is the state that carries over from one request to the next.
 */
#include "iop/modules/Cdvdfsv.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include "iop/bios/IopRam.h"
#include "iop/modules/CdvdSectors.h"
#include "iop/modules/SifMan.h"
#include "ps2/disc/ISO9660.h"

using namespace Iop;
using namespace std::placeholders;

namespace
{
	// Request words past the request's end read as 0.
	uint32_t Arg(const uint32_t* args, uint32_t argsSize, uint32_t index)
	{
		// The division rounds down, so a partial word doesn't count: a request of 10 bytes has
		// words 0 and 1, and index 2 reads as 0.
		return (args != nullptr && argsSize / 4 > index) ? args[index] : 0;
	}

	// Answer words past the answer's end are dropped.
	void Answer(uint32_t* ret, uint32_t retSize, uint32_t index, uint32_t value)
	{
		if(ret != nullptr && retSize / 4 > index)
		{
			ret[index] = value;
		}
	}
}

// The bound handlers hold this, and the SIF manager is given the addresses of the member servers,
// so the object has to stay in place for as long as they can be called.
CCdvdfsv::CCdvdfsv(CSifMan* sifMan, uint8_t* iopRam)
    : m_iopRam(iopRam)
    , m_initServer(std::bind(&CCdvdfsv::InvokeInit, this, _1, _2, _3, _4, _5, _6))
    , m_scmdServer(std::bind(&CCdvdfsv::InvokeScmd, this, _1, _2, _3, _4, _5, _6))
    , m_ncmdServer(std::bind(&CCdvdfsv::InvokeNcmd, this, _1, _2, _3, _4, _5, _6))
    , m_searchFileServer(std::bind(&CCdvdfsv::InvokeSearchFile, this, _1, _2, _3, _4, _5, _6))
    , m_diskReadyServer(std::bind(&CCdvdfsv::InvokeDiskReady, this, _1, _2, _3, _4, _5, _6))
{
	if(sifMan != nullptr)
	{
		sifMan->RegisterModule(SERVER_INIT, &m_initServer);
		sifMan->RegisterModule(SERVER_SCMD, &m_scmdServer);
		sifMan->RegisterModule(SERVER_NCMD, &m_ncmdServer);
		sifMan->RegisterModule(SERVER_SEARCHFILE, &m_searchFileServer);
		sifMan->RegisterModule(SERVER_DISKREADY, &m_diskReadyServer);
	}
}

std::string CCdvdfsv::GetId() const
{
	return "cdvdfsv";
}

void CCdvdfsv::Invoke(CMIPSCpu&, unsigned int)
{
	// Work arrives only through the registered servers; a direct call into the module throws.
	throw std::runtime_error("Not implemented.");
}

void CCdvdfsv::SetIsoImage(CISO9660* image)
{
	m_image = image;
}

// The handler gets the offset in EE RAM and the number of bytes, after the data is in place. It
// may be left empty.
void CCdvdfsv::SetEeWriteHandler(WriteHandler handler)
{
	m_eeWriteHandler = std::move(handler);
}

void CCdvdfsv::SetIopWriteHandler(WriteHandler handler)
{
	m_iopWriteHandler = std::move(handler);
}

uint32_t CCdvdfsv::GetStreamPosition() const
{
	return m_streamPosition;
}

void CCdvdfsv::InvokeInit(uint32_t method, Words, uint32_t, Words ret, uint32_t retSize, uint8_t*)
{
	if(method == 0)
	{
		// The value goes into the fourth word, so an answer buffer under 16 bytes stays untouched.
		Answer(ret, retSize, 3, 0xFF);
	}
}

void CCdvdfsv::InvokeScmd(uint32_t method, Words, uint32_t, Words ret, uint32_t retSize, uint8_t*)
{
	switch(method)
	{
	case 3:
		Answer(ret, retSize, 0, 0x14);
		break;
	case 4:
	case 12:
		Answer(ret, retSize, 0, 0);
		break;
	case 34:
		Answer(ret, retSize, 0, 1);
		break;
	// Unknown methods leave the answer buffer as it was.
	default:
		break;
	}
}

void CCdvdfsv::InvokeNcmd(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam)
{
	switch(method)
	{
	case NCMD_READ:
		Read(args, argsSize, ret, retSize, eeRam);
		break;
	case 4:
		Answer(ret, retSize, 0, 1);
		break;
	case NCMD_STREAM:
		StreamCmd(args, argsSize, ret, retSize, eeRam);
		break;
	case NCMD_READIOPMEM:
		ReadIopMem(args, argsSize, ret, retSize);
		break;
	case 14:
		Answer(ret, retSize, 0, 2);
		break;
	default:
		break;
	}
}

void CCdvdfsv::InvokeSearchFile(uint32_t method, Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t*)
{
	if(method == 0)
	{
		SearchFile(args, argsSize, ret, retSize);
	}
}

void CCdvdfsv::InvokeDiskReady(uint32_t method, Words, uint32_t, Words ret, uint32_t retSize, uint8_t*)
{
	if(method == 0)
	{
		Answer(ret, retSize, 0, 2);
	}
}

// Returns the number of sectors touched, with a cut last sector counted as whole: 0x1000 bytes
// give 2, and so do 0x900. StreamCmd moves its position by this result.
uint32_t CCdvdfsv::ReadToEe(uint8_t* eeRam, uint32_t buffer, uint32_t sector, uint32_t count)
{
	if(m_image == nullptr || eeRam == nullptr)
	{
		return 0;
	}
	// The mask turns the guest's buffer address into an offset; if that still lies outside EE RAM,
	// the sector read writes nothing and returns 0.
	uint32_t offset = buffer & EE_BUFFER_MASK;
	uint32_t written = CdvdSectors::Read(*m_image, eeRam, EE_RAM_SIZE, offset, sector, count);
	// Called only once the bytes are in memory, and not for an empty read, so the handler never
	// sees a zero-length range.
	if(written != 0 && m_eeWriteHandler)
	{
		m_eeWriteHandler(offset, written);
	}
	return (written + CdvdSectors::SECTOR_SIZE - 1) / CdvdSectors::SECTOR_SIZE;
}

void CCdvdfsv::Read(Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam)
{
	// The request holds the sector, the count and the buffer address, in this order.
	ReadToEe(eeRam, Arg(args, argsSize, 2), Arg(args, argsSize, 0), Arg(args, argsSize, 1));
	Answer(ret, retSize, 0, 0);
}

void CCdvdfsv::StreamCmd(Words args, uint32_t argsSize, Words ret, uint32_t retSize, uint8_t* eeRam)
{
	uint32_t sector = Arg(args, argsSize, 0);
	uint32_t count = Arg(args, argsSize, 1);
	switch(Arg(args, argsSize, 3))
	{
	// All three only set where the next STREAM_READ begins; no data moves yet.
	case STREAM_START:
	case STREAM_SEEK:
	case STREAM_INIT:
		m_streamPosition = sector;
		Answer(ret, retSize, 0, 1);
		break;
	case STREAM_STAT:
		Answer(ret, retSize, 0, 1);
		break;
	case STREAM_READ:
		// Reads continue where the last one ended, by the sectors really written: 16 sectors from
		// 100 move the position to 116, while a read without an image leaves it at 100. The
		// request's own sector word isn't used here.
		m_streamPosition += ReadToEe(eeRam, Arg(args, argsSize, 2), m_streamPosition, count);
		Answer(ret, retSize, 0, count);
		break;
	default:
		break;
	}
}

void CCdvdfsv::ReadIopMem(Words args, uint32_t argsSize, Words ret, uint32_t retSize)
{
	if(m_image != nullptr)
	{
		// Same request layout as Read, but the buffer is an offset into IOP RAM and the other
		// write handler is told.
		uint32_t offset = Arg(args, argsSize, 2) & IOP_BUFFER_MASK;
		uint32_t written =
		    CdvdSectors::Read(*m_image, m_iopRam, IopRam::SIZE, offset, Arg(args, argsSize, 0), Arg(args, argsSize, 1));
		if(written != 0 && m_iopWriteHandler)
		{
			m_iopWriteHandler(offset, written);
		}
	}
	Answer(ret, retSize, 0, 0);
}

void CCdvdfsv::SearchFile(Words args, uint32_t argsSize, Words ret, uint32_t retSize)
{
	// Failure is answered first, so each early return below leaves 0; only a found file replaces
	// it with 1.
	Answer(ret, retSize, 0, 0);
	// The size check also keeps the subtraction below from wrapping around to a huge length.
	if(m_image == nullptr || args == nullptr || argsSize <= SEARCH_PATH_OFFSET)
	{
		return;
	}
	// The path and its terminator must lie inside the request and inside
	// the path's field; anything longer is no path the disc can hold.
	const char* source = reinterpret_cast<const char*>(args) + SEARCH_PATH_OFFSET;
	uint32_t room = std::min<uint32_t>(argsSize - SEARCH_PATH_OFFSET, SEARCH_PATH_SIZE);
	const void* terminator = memchr(source, 0, room);
	if(terminator == nullptr)
	{
		return;
	}
	std::string path(source, static_cast<const char*>(terminator));
	// The image is searched with forward slashes, so \DATA\A.BIN becomes /DATA/A.BIN.
	for(char& character : path)
	{
		if(character == '\\')
		{
			character = '/';
		}
	}
	ISO9660::CDirectoryRecord record;
	if(!m_image->GetFileRecord(path.c_str(), record))
	{
		return;
	}
	// The EE program keeps its request as the file's description.
	args[0] = record.GetPosition();
	args[1] = record.GetDataLength();
	Answer(ret, retSize, 0, 1);
}
