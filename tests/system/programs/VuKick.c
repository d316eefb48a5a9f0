/* Draws through VU1: sets up the display and the frame with a GIF packet on
   DMA channel 2, then sends VIF1 by channel 1 a micro program (MPG), the
   pieces of a GIF packet (UNPACK) and MSCAL. The micro program completes
   the packet in VU1 data memory (the second corner of a red sprite, copied
   from quadword 0) and kicks it to the GIF with XGKICK. After the next
   vertical blank the frame is presented. Freestanding: no kernel calls. */

typedef unsigned int uint32;
typedef unsigned long long uint64;

#define REG32(address) (*(volatile uint32*)(address))
#define GS_PMODE 0xB2000000
#define GS_DISPFB1 0xB2000070
#define GS_DISPLAY1 0xB2000080
#define GS_DISPFB2_HIGH 0xB2000094
#define D1_CHCR 0xB0009000
#define D1_MADR 0xB0009010
#define D1_QWC 0xB0009020
#define D2_CHCR 0xB000A000
#define D2_MADR 0xB000A010
#define D2_QWC 0xB000A020
#define INTC_STAT 0xB000F000
#define INTC_VBLANK_START (1 << 2)

#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 448

/* VIF codes */
#define VIF_STCYCL(cl, wl) ((0x01 << 24) | ((wl) << 8) | (cl))
#define VIF_MSCAL(address) ((0x14 << 24) | ((address) / 8))
#define VIF_MPG(pairs, address) ((0x4A << 24) | ((pairs) << 16) | ((address) / 8))
#define VIF_UNPACK_V4_32(num, quadword) ((0x6C << 24) | ((num) << 16) | (quadword))

#define MAX_WORDS 256
static uint32 g_packet[MAX_WORDS] __attribute__((aligned(16)));
static uint32 g_words;
uint64 g_stack[512] __attribute__((aligned(16)));

static void Word(uint32 value)
{
	volatile uint32* packet = (volatile uint32*)((uint32)g_packet | 0x20000000);
	packet[g_words++] = value;
}

static void Qword(uint32 w0, uint32 w1, uint32 w2, uint32 w3)
{
	Word(w0);
	Word(w1);
	Word(w2);
	Word(w3);
}

/* An A+D quadword: the value's halves, then the register. */
static void Register(uint32 reg, uint32 low, uint32 high)
{
	Qword(low, high, reg, 0);
}

static uint32 XyLow(uint32 x, uint32 y)
{
	return (x << 4) | ((y << 4) << 16);
}

static void Send(uint32 madr, uint32 qwc, uint32 chcr)
{
	while(g_words & 3)
	{
		Word(0);
	}
	REG32(madr) = (uint32)g_packet & 0x1FFFFFFF;
	REG32(qwc) = g_words / 4;
	REG32(chcr) = 0x101;
	while(REG32(chcr) & 0x100)
	{
	}
	g_words = 0;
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
	REG32(GS_PMODE) = 0xFF01;
	REG32(GS_DISPFB1) = (SCREEN_WIDTH / 64) << 9;
	REG32(GS_DISPFB1 + 4) = 0;
	REG32(GS_DISPLAY1) = 656 | (36 << 12) | (3 << 23);
	REG32(GS_DISPLAY1 + 4) = 2559 | ((SCREEN_HEIGHT - 1) << 12);

	/* The frame and a dark blue background, by the GIF's own channel:
	   NLOOP 9, EOP, PACKED, one A+D register. */
	Qword(9 | 0x8000, 1 << 28, 0xE, 0);
	Register(0x4C, (SCREEN_WIDTH / 64) << 16, 0); /* FRAME_1 */
	Register(0x4E, 0x100, 0);                     /* ZBUF_1 */
	Register(0x18, 0, 0);                         /* XYOFFSET_1 */
	Register(0x1A, 1, 0);                         /* PRMODECONT */
	Register(0x47, 0, 0);                         /* TEST_1 */
	Register(0x00, 6, 0);                         /* PRIM: sprite */
	Register(0x01, 0x80402010, 0x3F800000);       /* RGBAQ */
	Register(0x05, XyLow(0, 0), 1);               /* XYZ2 */
	Register(0x05, XyLow(SCREEN_WIDTH, SCREEN_HEIGHT), 1);
	Send(D2_MADR, D2_QWC, D2_CHCR);

	/* The micro program, as (lower, upper) pairs:
	   IADDIU VI1, VI0, 0x10     the packet's quadword
	   LQ.xyzw VF1, 0(VI0)       the second corner
	   SQ.xyzw VF1, 4(VI1)       into the packet's last quadword
	   XGKICK VI1                (E bit) the packet to the GIF
	   NOP                       the pair after the E bit */
	Word(0);
	Word(0);
	Word(0);
	Word(VIF_MPG(5, 0));
	Word(0x10010010);
	Word(0x000002FF);
	Word(0x01E10000);
	Word(0x000002FF);
	Word(0x03E10804);
	Word(0x000002FF);
	Word(0x80000EFC);
	Word(0x400002FF);
	Word(0x8000033C);
	Word(0x000002FF);

	Word(VIF_STCYCL(1, 1));
	/* The second corner (200, 200) at quadword 0. */
	Word(VIF_UNPACK_V4_32(1, 0));
	Register(0x05, XyLow(200, 200), 1);
	/* The packet at quadword 0x10 but its last XYZ2: a tag (NLOOP 4, EOP,
	   PACKED, one A+D register), PRIM, a red RGBAQ and the first corner. */
	Word(VIF_UNPACK_V4_32(4, 0x10));
	Qword(4 | 0x8000, 1 << 28, 0xE, 0);
	Register(0x00, 6, 0);
	Register(0x01, 0x800000FF, 0x3F800000);
	Register(0x05, XyLow(100, 100), 1);
	Word(VIF_MSCAL(0));
	Send(D1_MADR, D1_QWC, D1_CHCR);

	WaitVBlank();
	/* Writing DISPFB2's upper word presents the frame. */
	REG32(GS_DISPFB2_HIGH) = 0;
	for(;;)
	{
		WaitVBlank();
	}
}

void Main(void);

__asm__(".section .text.start, \"ax\"\n"
        ".globl _start\n"
        "_start:\n"
        "\tla $sp, g_stack + 4096 - 16\n"
        "\tj Main\n"
        "\tnop\n"
        ".previous\n");
