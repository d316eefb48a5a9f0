/* A small SIF client for freestanding EE test programs: command packets go
   to the IOP's command buffer (0x10000) and argument blocks to 0xDEADBEEF
   by SifSetDma; the IOP's request ends arrive by DMA channel 5 in a receive
   buffer, where a channel-5 handler reads them and signals the caller's
   semaphore. One request at a time. */
#pragma once

#include "KernelCalls.h"

#define SifSetDma(list, count) KernelCall(0x77, (unsigned int)(list), (count), 0, 0)
#define SifGetReg(index) KernelCall(0x7A, (index), 0, 0, 0)
#define AddDmacHandler(channel, handler) KernelCall(0x12, (channel), (unsigned int)(handler), 0, 0)
#define EnableDmac(channel) KernelCall(0x16, (channel), 0, 0, 0)

#define SIF_CMD_INIT 0x80000002
#define SIF_CMD_REQUEST_END 0x80000008
#define SIF_CMD_BIND 0x80000009
#define SIF_CMD_CALL 0x8000000A
#define SIF_COMMAND_BUFFER 0x10000
#define SIF_ARGUMENT_BLOCK 0xDEADBEEF
#define D_STAT ((volatile unsigned int*)0x1000E010)

struct SIF_DMA_ENTRY
{
	unsigned int source;
	unsigned int destination;
	unsigned int size;
	unsigned int attributes;
};

struct SIF_CLIENT
{
	unsigned int serverDataAddr;
	unsigned int buffer;
	unsigned int clientBuffer;
};

/* Every field of the last request end, and how many have come. */
struct SIF_STATE
{
	unsigned int words[12];
	volatile unsigned int received;
	int semaphore;
};

static struct SIF_STATE g_sif;
static unsigned int g_sifReceive[16] __attribute__((aligned(64)));
static unsigned int g_sifPacket[16] __attribute__((aligned(64)));

static int SifChannel5Handler(int channel)
{
	(void)channel;
	for(int i = 0; i < 12; i++)
	{
		g_sif.words[i] = g_sifReceive[i];
	}
	/* Acknowledge channel 5 and wake the caller on request ends only. */
	*D_STAT = 1 << 5;
	if(g_sifReceive[2] == SIF_CMD_REQUEST_END)
	{
		g_sif.received++;
		iSignalSema(g_sif.semaphore);
	}
	return 0;
}

static void SifSendPacket(const void* packet, unsigned int size, const void* data, unsigned int dataSize)
{
	struct SIF_DMA_ENTRY entries[2];
	int count = 0;
	if(data != 0)
	{
		entries[count].source = (unsigned int)data;
		entries[count].destination = SIF_ARGUMENT_BLOCK;
		entries[count].size = dataSize;
		entries[count].attributes = 0;
		count++;
	}
	entries[count].source = (unsigned int)packet;
	entries[count].destination = SIF_COMMAND_BUFFER;
	entries[count].size = size;
	entries[count].attributes = 0;
	count++;
	SifSetDma(entries, count);
}

/* Tells the IOP where request ends land, and installs the handler. */
static void SifInit(void)
{
	struct SEMAPHORE_PARAMETERS semaphore = {0, 1, 0, 0, 0, 0};
	g_sif.semaphore = CreateSema(&semaphore);
	AddDmacHandler(5, SifChannel5Handler);
	EnableDmac(5);
	EnableInterrupts();
	g_sifPacket[0] = 20;
	g_sifPacket[1] = 0;
	g_sifPacket[2] = SIF_CMD_INIT;
	g_sifPacket[3] = 0;
	g_sifPacket[4] = (unsigned int)g_sifReceive;
	SifSendPacket(g_sifPacket, 20, 0, 0);
}

static void SifFillRecord(unsigned int size, unsigned int command, unsigned int client)
{
	g_sifPacket[0] = size;
	g_sifPacket[1] = 0;
	g_sifPacket[2] = command;
	g_sifPacket[3] = 0;
	g_sifPacket[4] = g_sif.received; /* record id */
	g_sifPacket[5] = (unsigned int)g_sifPacket;
	g_sifPacket[6] = command & 0xFF; /* RPC id */
	g_sifPacket[7] = client;
}

/* 0 once bound; the server's data address is the server id. */
static int SifBindRpc(struct SIF_CLIENT* client, unsigned int serverId)
{
	SifFillRecord(36, SIF_CMD_BIND, (unsigned int)client);
	g_sifPacket[8] = serverId;
	SifSendPacket(g_sifPacket, 36, 0, 0);
	WaitSema(g_sif.semaphore);
	if(g_sif.words[8] != SIF_CMD_BIND)
	{
		return -1;
	}
	client->serverDataAddr = g_sif.words[9];
	client->buffer = g_sif.words[10];
	client->clientBuffer = g_sif.words[11];
	return 0;
}

/* The server's answer lands in receive; 0 once it has. */
static int SifCallRpc(struct SIF_CLIENT* client, unsigned int method, const void* send, unsigned int sendSize,
                      void* receive, unsigned int receiveSize)
{
	SifFillRecord(56, SIF_CMD_CALL, (unsigned int)client);
	g_sifPacket[8] = method;
	g_sifPacket[9] = sendSize;
	g_sifPacket[10] = (unsigned int)receive;
	g_sifPacket[11] = receiveSize;
	g_sifPacket[12] = 0;
	g_sifPacket[13] = client->serverDataAddr;
	SifSendPacket(g_sifPacket, 56, send, sendSize);
	WaitSema(g_sif.semaphore);
	return (g_sif.words[8] == SIF_CMD_CALL) ? 0 : -1;
}
