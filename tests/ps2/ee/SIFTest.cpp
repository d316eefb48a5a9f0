/*
 * Drives a CSIF and a real CDMAC, joined as they would be in the machine, over plain byte vectors
 * that stand for EE RAM, IOP RAM and scratchpad. A test writes packet words to EE RAM and starts
 * SIF1 through the DMAC's registers; the DMAC's callback hands the transfer to the SIF, which acts
 * on it and may queue a reply. ProcessPackets then sends a queued packet through a staging buffer
 * in IOP RAM to the EE's receive address, where the test reads it back. The fixture therefore sets
 * the staging buffer and the receive address before a test body starts.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "framework/MemStream.h"
#include "framework/PtrStream.h"
#include "framework/ZipArchiveReader.h"
#include "framework/ZipArchiveWriter.h"
#include "iop/SifModule.h"
#include "mips/MIPSCpu.h"
#include "ps2/ee/DMAC.h"
#include "ps2/SifManPs2.h"
#include "ps2/ee/SIF.h"

namespace
{
	const uint32_t RECV_ADDRESS = 0x00002000;
	const uint32_t PACKET_ADDRESS = 0x00003000;
	// Lies in IOP RAM, unlike the two addresses above, which are in EE RAM.
	const uint32_t STAGING_ADDRESS = 0x00001000;

	// The arguments of one Invoke call. Pointers are stored as given and not followed, so a test
	// can compare them with places in EE RAM.
	struct INVOCATION
	{
		uint32_t method;
		uint32_t* args;
		uint32_t argsSize;
		uint32_t* ret;
		uint32_t retSize;
		uint8_t* eeRam;
	};

	// A server that records its calls. With answer false it stands for one that has no result yet:
	// the SIF holds the reply back until SendCallReply is called for its id.
	class FakeServer : public CSifModule
	{
	public:
		explicit FakeServer(bool answer)
		    : answer(answer)
		{
		}

		bool Invoke(uint32_t method, uint32_t* args, uint32_t argsSize, uint32_t* ret, uint32_t retSize,
		            uint8_t* eeRam) override
		{
			// Recorded before returning, so a call that is left unanswered counts as well.
			calls.push_back({method, args, argsSize, ret, retSize, eeRam});
			return answer;
		}

		bool answer;
		std::vector<INVOCATION> calls;
	};

	class SIFTest : public testing::Test
	{
	protected:
		SIFTest()
		    : eeRam(CSIF::EE_RAM_SIZE, 0)
		    , iopRam(CSIF::IOP_RAM_SIZE, 0)
		    , spr(CDMAC::SPR_SIZE, 0)
		    , ee(std::make_unique<CMIPSCpu>())
		    , dmac(eeRam.data(), spr.data(), *ee)
		    , sif(dmac, eeRam.data(), iopRam.data())
		{
			// The DMAC calls these during a transfer. They capture this, so the fixture must stay
			// at one address while the DMAC is in use.
			dmac.receiveSif0 = [this](uint32_t address, uint32_t size, uint32_t param, bool tag)
			{ return sif.ReceiveSif0(address, size, param, tag); };
			dmac.receiveSif1 = [this](uint32_t address, uint32_t size, uint32_t param, bool tag)
			{ return sif.ReceiveSif1(address, size, param, tag); };
			sif.Reset();
			// The buffer's 0x1000 bytes limit the size of an outgoing packet;
			// PacketTooBigWithoutABuffer goes 16 bytes over it.
			sif.SetDmaBuffer(STAGING_ADDRESS, 0x1000);
			// The EE's receive address, as its start-up sets it.
			SendCommand({16 + 4, 0, CSIF::SIF_CMD_INIT, 0, RECV_ADDRESS});
			// An INIT with option 0 stores the address and queues nothing, so a test body starts
			// with an empty queue.
			EXPECT_FALSE(sif.HasPendingPackets());
		}

		// A command packet from EE RAM to the IOP's command buffer by SIF1.
		void SendCommand(const std::vector<uint32_t>& words, uint32_t address = PACKET_ADDRESS)
		{
			// The words must fit in EE RAM at the address; no bound is checked here.
			memcpy(eeRam.data() + address, words.data(), words.size() * 4);
			StartSif1(address, static_cast<uint32_t>(words.size() * 4), CSIF::COMMAND_BUFFER_ADDRESS);
		}

		// Sets source, quadword count and destination of the SIF1 channel, then starts it. The
		// size is rounded up to whole quadwords: a 20-byte INIT packet gives (20 + 15) / 16 = 2,
		// so 32 bytes travel.
		void StartSif1(uint32_t address, uint32_t size, uint32_t destination)
		{
			dmac.SetRegister(0x1000C410, address);
			dmac.SetRegister(0x1000C420, (size + 15) / 16);
			dmac.SetRegister(0x1000C430, destination);
			// Bit 0x100 starts the channel, so this write has to come after the other three.
			dmac.SetRegister(0x1000C400, 0x100);
		}

		// Nine words, 36 bytes. Words 4 to 7 are arbitrary distinct values that the reply must
		// carry back unchanged; the server id comes last.
		void Bind(uint32_t serverId)
		{
			SendCommand({36, 0x11, CSIF::SIF_CMD_BIND, 0, 0x100, 0x200, 0x300, 0x400, serverId});
		}

		// Fourteen words, 56 bytes. The marker values differ from those in Bind, so a call's reply
		// can't be mistaken for a bind's.
		void Call(uint32_t serverId, uint32_t method, uint32_t sendSize, uint32_t recv, uint32_t recvSize)
		{
			SendCommand({56, 0x22, CSIF::SIF_CMD_CALL, 0, 0x101, 0x201, 0x301, 0x401, method, sendSize, recv, recvSize,
			             0, serverId});
		}

		// Copies words out of EE RAM; the count is in words, not bytes. Tests often ask for one
		// word more than was sent, to see that the transfer stopped there.
		std::vector<uint32_t> Received(uint32_t count, uint32_t address = RECV_ADDRESS)
		{
			std::vector<uint32_t> words(count);
			memcpy(words.data(), eeRam.data() + address, count * 4);
			return words;
		}

		// The vectors are declared ahead of dmac and sif because those are built from their data()
		// pointers. Resizing a vector later would leave these pointers dangling.
		std::vector<uint8_t> eeRam;
		std::vector<uint8_t> iopRam;
		std::vector<uint8_t> spr;
		std::unique_ptr<CMIPSCpu> ee;
		CDMAC dmac;
		CSIF sif;
	};

	// Turns the exception's message into a value that can be compared. If nothing is thrown, the
	// fixed text returned instead makes the comparison fail readably.
	std::string ErrorText(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch(const std::exception& exception)
		{
			return exception.what();
		}
		return "(no exception)";
	}
}

TEST_F(SIFTest, ResetRegisters)
{
	sif.SetRegister(CSIF::REGISTER_MAINADDR, 0x1234);
	sif.SetRegister(CSIF::REGISTER_SUBADDR, 0x5678);
	EXPECT_EQ(0x1234u, sif.GetRegister(CSIF::REGISTER_MAINADDR));
	sif.Reset();
	EXPECT_EQ(0u, sif.GetRegister(CSIF::REGISTER_MAINADDR));
	// SUBADDR and SMFLAG go back to preset values, not to zero as MAINADDR and MSFLAG do.
	EXPECT_EQ(0x10000u, sif.GetRegister(CSIF::REGISTER_SUBADDR));
	EXPECT_EQ(0u, sif.GetRegister(CSIF::REGISTER_MSFLAG));
	EXPECT_EQ(0x60000u, sif.GetRegister(CSIF::REGISTER_SMFLAG));
	EXPECT_EQ(0u, sif.GetRegister(0x80000002));
	// The receive address survives.
	EXPECT_EQ(RECV_ADDRESS, sif.GetEeRecvAddr());
}

TEST_F(SIFTest, BindToAHostIdIsAnsweredAtOnce)
{
	Bind(0x80000001);
	// No module was registered for 0x80000001, yet the reply is queued as soon as the bind
	// arrives.
	ASSERT_TRUE(sif.HasPendingPackets());
	sif.ProcessPackets();
	// The reply is 48 bytes, twelve words; the thirteenth word read is still zero. Word 8 tells
	// which request is answered: 0x80000009 after a bind, 0x8000000A after a call, 0x8000000C
	// after a read.
	EXPECT_EQ((std::vector<uint32_t>{48, 0x11, 0x80000008, 0, 0x100, 0x200, 0x300, 0x400, 0x80000009, 0x80000001,
	                                 0xDEADBEEF, 0xDEADCAFE, 0}),
	          Received(13));
	EXPECT_FALSE(sif.HasPendingPackets());
}

TEST_F(SIFTest, BindWaitsForTheServerToRegister)
{
	FakeServer server(true);
	Bind(5);
	EXPECT_FALSE(sif.HasPendingPackets());
	sif.RegisterModule(6, &server);
	// Registering another id must not release the bind that waits for 5.
	EXPECT_FALSE(sif.HasPendingPackets());
	sif.RegisterModule(5, &server);
	ASSERT_TRUE(sif.HasPendingPackets());
	sif.ProcessPackets();
	EXPECT_EQ((std::vector<uint32_t>{48, 0x11, 0x80000008, 0, 0x100, 0x200, 0x300, 0x400, 0x80000009, 5, 0xDEADBEEF,
	                                 0xDEADCAFE}),
	          Received(12));
	// Registered now: the next bind answers at once.
	Bind(5);
	EXPECT_TRUE(sif.HasPendingPackets());
}

TEST_F(SIFTest, CallRunsTheServerOnEeMemory)
{
	FakeServer server(true);
	sif.RegisterModule(7, &server);
	StartSif1(0x4000, 0x40, CSIF::ARGUMENT_BLOCK_ADDRESS);
	// A transfer to the argument block makes the SIF remember its EE source address. The call that
	// follows hands the server a pointer to that place, so this transfer must come first.
	EXPECT_EQ(0x4000u, sif.GetDataAddr());
	// The receive address is masked to EE RAM.
	Call(7, 3, 0x40, 0x20005000, 0x80);
	// The server runs while the call packet is being received; ProcessPackets is needed for the
	// reply alone.
	ASSERT_EQ(1u, server.calls.size());
	EXPECT_EQ(3u, server.calls[0].method);
	EXPECT_EQ(reinterpret_cast<uint32_t*>(eeRam.data() + 0x4000), server.calls[0].args);
	EXPECT_EQ(0x40u, server.calls[0].argsSize);
	// 0x20005000 masked to 32 MiB of RAM is 0x5000.
	EXPECT_EQ(reinterpret_cast<uint32_t*>(eeRam.data() + 0x5000), server.calls[0].ret);
	EXPECT_EQ(0x80u, server.calls[0].retSize);
	EXPECT_EQ(eeRam.data(), server.calls[0].eeRam);
	sif.ProcessPackets();
	EXPECT_EQ((std::vector<uint32_t>{48, 0x22, 0x80000008, 0, 0x101, 0x201, 0x301, 0x401, 0x8000000A, 0, 0, 0}),
	          Received(12));

	// An unknown server answers too, without a call.
	Call(8, 3, 0x40, 0x5000, 0x80);
	EXPECT_EQ(1u, server.calls.size());
	EXPECT_TRUE(sif.HasPendingPackets());
}

TEST_F(SIFTest, LateServerAnswersOnSendCallReply)
{
	FakeServer server(false);
	sif.RegisterModule(9, &server);
	Call(9, 1, 0, 0x5000, 8);
	ASSERT_EQ(1u, server.calls.size());
	// The server returned false, so the call stays open and nothing is queued.
	EXPECT_FALSE(sif.HasPendingPackets());
	// Replies for other servers are ignored.
	uint32_t reply[2] = {0xCAFE0001, 0xCAFE0002};
	sif.SendCallReply(10, reply);
	EXPECT_FALSE(sif.HasPendingPackets());
	sif.SendCallReply(9, reply);
	// The result is in EE RAM before ProcessPackets runs. The call asked for 8 bytes, so two words
	// are written and the third stays zero.
	EXPECT_EQ((std::vector<uint32_t>{0xCAFE0001, 0xCAFE0002, 0}), Received(3, 0x5000));
	sif.ProcessPackets();
	EXPECT_EQ((std::vector<uint32_t>{48, 0x22, 0x80000008, 0, 0x101, 0x201, 0x301, 0x401, 0x8000000A, 0, 0, 0}),
	          Received(12));
	// Answered once only.
	sif.SendCallReply(9, reply);
	// The first answer closed the call, so a repeated one finds nothing to complete.
	EXPECT_FALSE(sif.HasPendingPackets());
}

TEST_F(SIFTest, PacketsArriveInWholeQuadwordsOnePerPass)
{
	// What follows a 24-byte packet in the staging buffer comes along.
	memset(iopRam.data() + STAGING_ADDRESS, 0xAB, 0x100);
	// A different filler on the EE side shows where the transfer ends: words 6 and 7 come from
	// staging as 0xAB bytes, word 8 keeps 0xEE.
	memset(eeRam.data() + RECV_ADDRESS, 0xEE, 0x100);
	uint32_t first[6] = {24, 0, 0x80000001, 0, 0, 1};
	uint32_t second[4] = {16, 0, 0x12345678, 0};
	sif.SendPacket(first, sizeof(first));
	sif.SendPacket(second, sizeof(second));
	sif.ProcessPackets();
	EXPECT_EQ((std::vector<uint32_t>{24, 0, 0x80000001, 0, 0, 1, 0xABABABAB, 0xABABABAB, 0xEEEEEEEE}), Received(9));
	// The SIF0 channel is idle again after the pass, its count reads 2 quadwords for the 24 bytes,
	// and bit 5 of the DMAC status reports channel 5 as finished.
	EXPECT_EQ(0u, dmac.GetRegister(0x1000C000) & 0x100);
	EXPECT_EQ(2u, dmac.GetRegister(0x1000C020));
	EXPECT_EQ(0x20u, dmac.GetDStat() & 0x20);
	EXPECT_TRUE(sif.HasPendingPackets());
	sif.ProcessPackets();
	// The second packet lands on the first at the same address. It is one quadword long, so the
	// fifth word read is the zero left by the first packet.
	EXPECT_EQ((std::vector<uint32_t>{16, 0, 0x12345678, 0, 0}), Received(5));
	EXPECT_FALSE(sif.HasPendingPackets());
}

TEST_F(SIFTest, InitCommands)
{
	// Optional word 1 asks for register 0 = 1; 0 sets the receive address
	// (masked), other values do nothing.
	SendCommand({20, 0, CSIF::SIF_CMD_INIT, 2, 0x3000});
	EXPECT_EQ(RECV_ADDRESS, sif.GetEeRecvAddr());
	EXPECT_FALSE(sif.HasPendingPackets());
	SendCommand({20, 0, CSIF::SIF_CMD_INIT, 1, 0x3000});
	sif.ProcessPackets();
	// With option 1 the 0x3000 in word 4 is not taken as an address: the answer still arrives at
	// RECV_ADDRESS.
	EXPECT_EQ((std::vector<uint32_t>{24, 0, 0x80000001, 0, 0, 1}), Received(6));
	SendCommand({20, 0, CSIF::SIF_CMD_INIT, 0, 0x22006000});
	EXPECT_EQ(0x00006000u, sif.GetEeRecvAddr());
}

TEST_F(SIFTest, PacketTooBigWithoutABuffer)
{
	// Without SetDmaBuffer even a 16-byte packet doesn't fit. The error comes from ProcessPackets,
	// not from SendPacket, which merely queues.
	CSIF bare(dmac, eeRam.data(), iopRam.data());
	uint32_t packet[4] = {16, 0, 0x12345678, 0};
	bare.SendPacket(packet, sizeof(packet));
	EXPECT_EQ("Packet too big.", ErrorText([&] { bare.ProcessPackets(); }));
	uint8_t large[0x1010] = {};
	sif.SendPacket(large, sizeof(large));
	EXPECT_EQ("Packet too big.", ErrorText([&] { sif.ProcessPackets(); }));
}

TEST_F(SIFTest, Sif1DataTransfers)
{
	for(uint32_t i = 0; i < 0x40; i++)
	{
		eeRam[0x7000 + i] = static_cast<uint8_t>(i + 1);
	}
	// The whole IOP RAM is kept for comparison, so a stray write at an unexpected address is
	// caught too.
	std::vector<uint8_t> iopBefore = iopRam;
	// Below the command buffer: ignored; past the end of IOP RAM: dropped.
	StartSif1(0x7000, 0x20, 0x8000);
	// 0x1FFFF0 + 0x20 is 0x200010, 16 bytes past the 2 MiB of IOP RAM. The block is dropped whole,
	// without copying the part that would fit.
	StartSif1(0x7000, 0x20, 0x1FFFF0);
	StartSif1(0x7000, 0x20, 0xFFFFFF00);
	EXPECT_TRUE(iopBefore == iopRam);
	// Above it: copied, the EE address masked.
	StartSif1(0x12007000, 0x20, 0x1FFFE0);
	// This block ends exactly at 0x200000, the highest position at which it fits. The source
	// 0x12007000 is masked to 0x7000.
	EXPECT_EQ(0, memcmp(iopRam.data() + 0x1FFFE0, eeRam.data() + 0x7000, 0x20));
	EXPECT_EQ(0, memcmp(iopRam.data(), iopBefore.data(), 0x1FFFE0));
}

TEST_F(SIFTest, ReadOfIopMemory)
{
	const char text[] = "20010101";
	memcpy(iopRam.data() + 0x1234, text, 8);
	SendCommand({44, 0x33, CSIF::SIF_CMD_READ, 0, 0x102, 0x202, 0x302, 0x402, 0x1234, 0x6000, 8});
	// The data is copied when the command arrives; the reply sent by ProcessPackets just reports
	// the end.
	EXPECT_EQ(0, memcmp(eeRam.data() + 0x6000, text, 8));
	// Exactly 8 bytes are written: the size isn't rounded up to a quadword here.
	EXPECT_EQ(0u, eeRam[0x6008]);
	sif.ProcessPackets();
	EXPECT_EQ((std::vector<uint32_t>{48, 0x33, 0x80000008, 0, 0x102, 0x202, 0x302, 0x402, 0x8000000C, 0, 0, 0}),
	          Received(12));
	// A destination near the end of EE RAM is clipped there.
	SendCommand({44, 0x33, CSIF::SIF_CMD_READ, 0, 0, 0, 0, 0, 0x1234, 0x01FFFFFC, 8});
	// EE RAM ends at 0x02000000, so 4 of the 8 bytes fit.
	EXPECT_EQ(0, memcmp(eeRam.data() + 0x01FFFFFC, text, 4));
}

TEST_F(SIFTest, HostWritesAreReported)
{
	std::vector<std::pair<uint32_t, uint32_t>> eeWrites, iopWrites;
	// Installed after the fixture's INIT exchange, so the lists hold just the writes of this test.
	sif.eeRamWritten = [&](uint32_t address, uint32_t size) { eeWrites.emplace_back(address, size); };
	sif.iopRamWritten = [&](uint32_t address, uint32_t size) { iopWrites.emplace_back(address, size); };
	StartSif1(0x7000, 0x20, 0x20000);
	uint32_t packet[6] = {24, 0, 0x80000001, 0, 0, 1};
	sif.SendPacket(packet, sizeof(packet));
	sif.ProcessPackets();
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x20000, 0x20}}), iopWrites);
	// The 24-byte packet is reported as 32 bytes, since whole quadwords are written to EE RAM.
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{RECV_ADDRESS, 32}}), eeWrites);
}

TEST_F(SIFTest, StateKeepsRegistersAndCallReplies)
{
	FakeServer server(false);
	sif.RegisterModule(0x1234, &server);
	sif.SetRegister(CSIF::REGISTER_MAINADDR, 0xABCD);
	StartSif1(0x4000, 0x10, CSIF::ARGUMENT_BLOCK_ADDRESS);
	// The server declines to answer, so the state is saved with this call still open.
	Call(0x1234, 2, 0x10, 0x5000, 4);
	Framework::CMemStream stream;
	{
		Framework::CZipArchiveWriter writer;
		sif.SaveState(writer);
		writer.Write(stream);
	}
	// The reader works on the stream's buffer through input, so both must outlive it; LoadState
	// uses it again further down.
	Framework::CPtrStream input(stream.GetBuffer(), stream.GetSize());
	Framework::CZipArchiveReader reader(input);
	EXPECT_EQ((std::vector<std::string>{"sif/regs.xml", "sif/call_replies.xml"}), CSIF::GetStateMemberNames());

	std::string xml;
	{
		auto member = reader.OpenMember("sif/call_replies.xml");
		char chunk[256];
		// Read returns the bytes it delivered; zero marks the end of the member.
		for(uint64_t read; (read = member->Read(chunk, sizeof(chunk))) != 0;)
		{
			xml.append(chunk, static_cast<size_t>(read));
		}
	}
	// The keys are spelled out here, so renaming one in the saved format fails the test.
	const char* fields[] = {"callPacket_Header_Size",
	                        "callPacket_Header_Dest",
	                        "callPacket_Header_CId",
	                        "callPacket_Header_Optional",
	                        "Packet_Call_RecordId",
	                        "Packet_Call_PacketAddr",
	                        "Packet_Call_RpcId",
	                        "Packet_Call_ClientDataAddr",
	                        "Packet_Call_RPCNumber",
	                        "Packet_Call_SendSize",
	                        "Packet_Call_Recv",
	                        "Packet_Call_RecvSize",
	                        "Packet_Call_RecvMode",
	                        "Packet_Call_ServerDataAddr",
	                        "requestEndPacket_Header_Size",
	                        "requestEndPacket_Header_Dest",
	                        "requestEndPacket_Header_CId",
	                        "requestEndPacket_Header_Optional",
	                        "Packet_Request_End_RecordId",
	                        "Packet_Request_End_PacketAddr",
	                        "Packet_Request_End_RpcId",
	                        "Packet_Request_End_ClientDataAddr",
	                        "Packet_Request_End_CId",
	                        "Packet_Request_End_ServerDataAddr",
	                        "Packet_Request_End_Buffer",
	                        "Packet_Request_End_ClientBuffer"};
	for(const char* field : fields)
	{
		// The quotes are part of the search: without them Packet_Call_Recv would also be found
		// inside Packet_Call_RecvSize.
		EXPECT_NE(std::string::npos, xml.find(std::string("\"") + field + "\"")) << field;
	}
	EXPECT_NE(std::string::npos, xml.find("\"00001234\""));
	// The reply's 0x8000000A is already in the state: the reply packet is prepared at the time of
	// the call, not when the server answers.
	EXPECT_NE(std::string::npos, xml.find("\"8000000A\""));

	// Into a reset SIF with a packet of its own in flight: the queue is
	// dropped, the reply waits again.
	CSIF loaded(dmac, eeRam.data(), iopRam.data());
	loaded.Reset();
	loaded.SetDmaBuffer(STAGING_ADDRESS, 0x1000);
	uint32_t stray[4] = {16, 0, 0x12345678, 0};
	loaded.SendPacket(stray, sizeof(stray));
	loaded.LoadState(reader);
	EXPECT_FALSE(loaded.HasPendingPackets());
	EXPECT_EQ(0xABCDu, loaded.GetRegister(CSIF::REGISTER_MAINADDR));
	EXPECT_EQ(0x10000u, loaded.GetRegister(CSIF::REGISTER_SUBADDR));
	// No INIT was sent to this SIF, so the receive address can have come from the state alone.
	EXPECT_EQ(RECV_ADDRESS, loaded.GetEeRecvAddr());
	EXPECT_EQ(0x4000u, loaded.GetDataAddr());
	uint32_t reply = 0x600DF00D;
	// No server is registered with the loaded SIF: the saved record is enough to finish the call.
	// One word suffices, as the call asked for 4 bytes.
	loaded.SendCallReply(0x1234, &reply);
	EXPECT_EQ(0x600DF00Du, Received(1, 0x5000)[0]);
	loaded.ProcessPackets();
	EXPECT_EQ((std::vector<uint32_t>{48, 0x22, 0x80000008, 0, 0x101, 0x201, 0x301, 0x401, 0x8000000A, 0, 0, 0}),
	          Received(12));
}

// The IOP side's transfers to the EE: each listed block is copied at once;
// a block outside either RAM is dropped with a line, the others go on.
TEST_F(SIFTest, SifManSetDmaCopiesBoundedBlocks)
{
	Iop::CSifManPs2 sifMan(sif, eeRam.data(), iopRam.data());
	std::vector<std::pair<uint32_t, uint32_t>> eeWrites;
	sif.eeRamWritten = [&](uint32_t address, uint32_t size) { eeWrites.emplace_back(address, size); };
	for(uint32_t i = 0; i < 0x40; i++)
	{
		iopRam[0x30000 + i] = static_cast<uint8_t>(0x80 + i);
	}
	// Each entry is four words: the source in IOP RAM, the destination in EE RAM, the size in
	// bytes and a word left at zero.
	const uint32_t list[] = {
	    0x30000,  0x8000,     0x20, 0, // copied
	    0x1FFFF0, 0x9000,     0x20, 0, // source past IOP RAM
	    0x30000,  0x01FFFFF0, 0x20, 0, // destination past EE RAM
	    0x30020,  0x8020,     0x20, 0, // copied
	};
	memcpy(iopRam.data() + 0x20000, list, sizeof(list));
	std::vector<uint8_t> eeBefore = eeRam;
	testing::internal::CaptureStdout();
	// The result is the full count of 4 although two blocks are dropped, so it doesn't tell a
	// caller about the drops.
	EXPECT_EQ(4U, sifMan.SifSetDma(0x20000, 4));
	std::string output = testing::internal::GetCapturedStdout();
	// The two good blocks adjoin on both sides, so one comparison of 0x40 bytes covers them.
	EXPECT_EQ(0, memcmp(eeRam.data() + 0x8000, iopRam.data() + 0x30000, 0x40));
	// The expected change is patched into the earlier copy; equality of the whole RAM then proves
	// that nothing else was written.
	memcpy(eeBefore.data() + 0x8000, eeRam.data() + 0x8000, 0x40);
	EXPECT_TRUE(eeBefore == eeRam);
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x8000, 0x20}, {0x8020, 0x20}}), eeWrites);
	EXPECT_EQ(2U, static_cast<size_t>(std::count(output.begin(), output.end(), '\n'))) << output;
	EXPECT_EQ(0U, sifMan.SifSetDma(0, 3));
	EXPECT_EQ(-1, sifMan.SifDmaStat(1));

	// The rest forwards to the SIF.
	FakeServer server(true);
	// Registered through the manager but called through the SIF, which shows that both use the
	// same list of servers.
	sifMan.RegisterModule(5, &server);
	Call(5, 1, 0, 0x5000, 4);
	EXPECT_EQ(1U, server.calls.size());
	sifMan.UnregisterModule(5);
	Call(5, 1, 0, 0x5000, 4);
	// After the removal the call no longer reaches the server, so the count stays at 1.
	EXPECT_EQ(1U, server.calls.size());
}

// A late reply reads no more than the bytes it is given.
TEST_F(SIFTest, SizedCallReplyCopiesNoMoreThanGiven)
{
	FakeServer server(false);
	sif.RegisterModule(9, &server);
	// The filler makes bytes beyond the given reply recognisable.
	memset(eeRam.data() + 0x5000, 0xEE, 16);
	Call(9, 1, 0, 0x5000, 16);
	const uint8_t reply[4] = {1, 2, 3, 4};
	sif.SendCallReply(9, reply, sizeof(reply));
	// The call asked for 16 bytes and the server gives 4: the other 12 keep their filler. The
	// bytes 1, 2, 3, 4 read as 0x04030201 in little-endian order.
	EXPECT_EQ((std::vector<uint32_t>{0x04030201, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}), Received(4, 0x5000));
	// A short reply still completes the call.
	EXPECT_TRUE(sif.HasPendingPackets());
}
