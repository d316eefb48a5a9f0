/* The sample program booted when Tarvex! starts without an argument: it sets
   up the display through the GS privileged registers, uploads a small
   texture with an IMAGE transfer, and every frame draws a background,
   untextured and textured sprites and a shaded triangle that move, sent
   through GIF DMA channel 2, waiting for the vertical blank. Freestanding:
   no kernel services are called. */

typedef unsigned int uint32;
typedef unsigned long long uint64;

/* Hardware registers, reached through the uncached segment. */
#define REG32(address) (*(volatile uint32*)(address))
#define GS_PMODE 0xB2000000
#define GS_DISPFB1 0xB2000070
#define GS_DISPLAY1 0xB2000080
#define GS_DISPFB2_HIGH 0xB2000094
#define GS_CSR 0xB2001000
#define D2_CHCR 0xB000A000
#define D2_MADR 0xB000A010
#define D2_QWC 0xB000A020
#define INTC_STAT 0xB000F000
#define INTC_VBLANK_START (1 << 2)

/* GS registers written with A+D */
#define GS_PRIM 0x00
#define GS_RGBAQ 0x01
#define GS_UV 0x03
#define GS_XYZ2 0x05
#define GS_TEX0_1 0x06
#define GS_XYOFFSET_1 0x18
#define GS_PRMODECONT 0x1A
#define GS_TEST_1 0x47
#define GS_FRAME_1 0x4C
#define GS_ZBUF_1 0x4E
#define GS_BITBLTBUF 0x50
#define GS_TRXPOS 0x51
#define GS_TRXREG 0x52
#define GS_TRXDIR 0x53

#define PRIM_TRIANGLE 3
#define PRIM_SPRITE 6
#define PRIM_IIP (1 << 3)
#define PRIM_TME (1 << 4)
#define PRIM_FST (1 << 8)

#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 448
#define TEXTURE_SIZE 8
#define TEXTURE_BASE 0x2000 /* in units of 256 bytes */

/* Packet buffer: quadwords, 16-byte aligned, written as 64-bit halves. */
#define MAX_QUADWORDS 256
static uint64 g_packet[MAX_QUADWORDS * 2] __attribute__((aligned(16)));
static uint32 g_quadwords;
uint64 g_stack[512] __attribute__((aligned(16)));

static void Emit(uint64 low, uint64 high)
{
	volatile uint64* packet = (volatile uint64*)((uint32)g_packet | 0x20000000);
	packet[g_quadwords * 2] = low;
	packet[g_quadwords * 2 + 1] = high;
	g_quadwords++;
}

/* A GIF tag: PACKED with one A+D descriptor per loop, or IMAGE. */
static void EmitTag(uint32 loops, uint32 endOfPacket, uint32 format)
{
	uint64 tag = (uint64)loops | ((uint64)endOfPacket << 15) | ((uint64)format << 58) | ((uint64)1 << 60);
	Emit(tag, 0xE);
}

static void EmitRegister(uint32 reg, uint64 value)
{
	Emit(value, reg);
}

static uint64 Xyz(uint32 x, uint32 y)
{
	return (uint64)(x << 4) | ((uint64)(y << 4) << 16) | ((uint64)1 << 32);
}

static uint64 Rgba(uint32 r, uint32 g, uint32 b, uint32 a)
{
	return (uint64)(r | (g << 8) | (b << 16) | (a << 24)) | ((uint64)0x3F800000 << 32);
}

/* Sends the packet built so far through DMA channel 2 and waits for it. */
static void SendPacket(void)
{
	REG32(D2_MADR) = (uint32)g_packet & 0x1FFFFFFF;
	REG32(D2_QWC) = g_quadwords;
	REG32(D2_CHCR) = 0x101;
	while(REG32(D2_CHCR) & 0x100)
	{
	}
	g_quadwords = 0;
}

static void SetupDisplay(void)
{
	REG32(GS_PMODE) = 0xFF01;
	/* FBP 0, FBW 640 / 64, PSMCT32 */
	REG32(GS_DISPFB1) = (SCREEN_WIDTH / 64) << 9;
	REG32(GS_DISPFB1 + 4) = 0;
	/* DX 656, DY 36, MAGH 3 (x4); DW 2559, DH 447 */
	REG32(GS_DISPLAY1) = 656 | (36 << 12) | (3 << 23);
	REG32(GS_DISPLAY1 + 4) = 2559 | ((SCREEN_HEIGHT - 1) << 12);
}

static void UploadTexture(void)
{
	EmitTag(7, 0, 0);
	EmitRegister(GS_FRAME_1, (uint64)(SCREEN_WIDTH / 64) << 16);
	EmitRegister(GS_ZBUF_1, (uint64)0x100 | ((uint64)0 << 24));
	EmitRegister(GS_XYOFFSET_1, 0);
	EmitRegister(GS_PRMODECONT, 1);
	EmitRegister(GS_TEST_1, 0);
	/* BITBLTBUF: DBP, DBW 1 (64 pixels), DPSM PSMCT32; TRXREG 8 x 8 */
	EmitRegister(GS_BITBLTBUF, ((uint64)TEXTURE_BASE << 32) | ((uint64)1 << 48));
	EmitRegister(GS_TRXPOS, 0);
	SendPacket();
	EmitTag(2, 0, 0);
	EmitRegister(GS_TRXREG, (uint64)TEXTURE_SIZE | ((uint64)TEXTURE_SIZE << 32));
	EmitRegister(GS_TRXDIR, 0);
	/* A yellow and blue checkerboard of 2 x 2 texel squares. */
	uint32 texelQuadwords = TEXTURE_SIZE * TEXTURE_SIZE / 4;
	EmitTag(texelQuadwords, 1, 2);
	for(uint32 y = 0; y < TEXTURE_SIZE; y++)
	{
		uint64 row[4];
		for(uint32 x = 0; x < TEXTURE_SIZE; x++)
		{
			uint32 texel = (((x >> 1) ^ (y >> 1)) & 1) ? 0x80FF0000 : 0x8000FFFF;
			if(x & 1)
			{
				row[x >> 1] |= (uint64)texel << 32;
			}
			else
			{
				row[x >> 1] = texel;
			}
		}
		Emit(row[0], row[1]);
		Emit(row[2], row[3]);
	}
	SendPacket();
}

static void DrawFrame(uint32 frame)
{
	uint32 phase = frame & 255;
	uint32 offset = (phase < 128) ? phase : 255 - phase;
	EmitTag(21, 1, 0);
	/* background */
	EmitRegister(GS_PRIM, PRIM_SPRITE);
	EmitRegister(GS_RGBAQ, Rgba(0x10, 0x20, 0x40, 0x80));
	EmitRegister(GS_XYZ2, Xyz(0, 0));
	EmitRegister(GS_XYZ2, Xyz(SCREEN_WIDTH, SCREEN_HEIGHT));
	/* a red sprite moving right */
	EmitRegister(GS_PRIM, PRIM_SPRITE);
	EmitRegister(GS_RGBAQ, Rgba(0xFF, 0x00, 0x00, 0x80));
	EmitRegister(GS_XYZ2, Xyz(64 + offset * 2, 64));
	EmitRegister(GS_XYZ2, Xyz(192 + offset * 2, 192));
	/* a shaded triangle moving down */
	EmitRegister(GS_PRIM, PRIM_TRIANGLE | PRIM_IIP);
	EmitRegister(GS_RGBAQ, Rgba(0xFF, 0x00, 0x00, 0x80));
	EmitRegister(GS_XYZ2, Xyz(400, 40 + offset));
	EmitRegister(GS_RGBAQ, Rgba(0x00, 0xFF, 0x00, 0x80));
	EmitRegister(GS_XYZ2, Xyz(560, 200 + offset));
	EmitRegister(GS_RGBAQ, Rgba(0x00, 0x00, 0xFF, 0x80));
	EmitRegister(GS_XYZ2, Xyz(320, 200 + offset));
	/* a textured sprite moving left */
	uint64 tex0 = (uint64)TEXTURE_BASE | ((uint64)1 << 14) | ((uint64)3 << 26) | ((uint64)3 << 30) | ((uint64)1 << 34) |
	              ((uint64)1 << 35);
	EmitRegister(GS_TEX0_1, tex0);
	EmitRegister(GS_PRIM, PRIM_SPRITE | PRIM_TME | PRIM_FST);
	/* Texel corners in 12.4 fixed point. */
	EmitRegister(GS_UV, 0);
	EmitRegister(GS_XYZ2, Xyz(448 - offset * 2, 288));
	EmitRegister(GS_UV, (uint64)(TEXTURE_SIZE << 4) | ((uint64)(TEXTURE_SIZE << 4) << 16));
	EmitRegister(GS_XYZ2, Xyz(576 - offset * 2, 416));
	SendPacket();
}

static void WaitVBlank(void)
{
	REG32(INTC_STAT) = INTC_VBLANK_START;
	while((REG32(INTC_STAT) & INTC_VBLANK_START) == 0)
	{
	}
}

void Main(void)
{
	SetupDisplay();
	UploadTexture();
	for(uint32 frame = 0;; frame++)
	{
		WaitVBlank();
		DrawFrame(frame);
		/* Writing DISPFB2's upper word presents the frame. */
		REG32(GS_DISPFB2_HIGH) = 0;
	}
}

void Main(void);

/* The entry point sets up the stack before any C code runs. */
__asm__(".section .text.start, \"ax\"\n"
        ".globl _start\n"
        "_start:\n"
        "\tla $sp, g_stack + 4096 - 16\n"
        "\tj Main\n"
        "\tnop\n"
        ".previous\n");
