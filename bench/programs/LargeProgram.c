/* A program of a few MiB for the load-time benchmarks: hundreds of functions
   per part, of two shapes in many sizes (a looping leaf with a frame of its
   own, and a caller that saves its registers, branches through a jump table
   and leaves by a sibling call), as a compiler lays them out in a real
   executable. Built PARTS times with PART = 0 .. PARTS - 1; part 0 holds
   _start, which ends in SYSCALL. */
typedef unsigned int uint32;

#define PAIR_COUNT 400
#define FUNCTION_COUNT (2 * PAIR_COUNT)

#define CAT_(a, b) a##b
#define CAT(a, b) CAT_(a, b)
/* Each part's table has a name of its own; the functions are static. */
#define TABLE CAT(g_functions, PART)

typedef uint32 (*Function)(uint32*, uint32);
extern const Function TABLE[FUNCTION_COUNT];
extern uint32 g_sink;

/* k differs in every function of every part: it varies the frame sizes,
   the constants and the callees. */
#define KEY(counter) ((counter) + PART * PAIR_COUNT)
#define SIZE(k) (2 + (k) % 29)
#define CALLEE(k, j) TABLE[((k) * 13 + (j)) % FUNCTION_COUNT]

#define LOOPING(name, k)                                                                  \
	static __attribute__((noinline)) uint32 name(uint32* data, uint32 count)             \
	{                                                                                    \
		volatile uint32 local[SIZE(k)];                                                  \
		for(uint32 i = 0; i < SIZE(k); i++)                                              \
		{                                                                                \
			local[i] = data[i & 1] * (k) + i;                                            \
		}                                                                                \
		uint32 value = 0;                                                                \
		for(uint32 i = 0; i < count; i++)                                                \
		{                                                                                \
			value = (value << 1) ^ local[(i + (k)) % SIZE(k)];                           \
		}                                                                                \
		return value + local[(k) % SIZE(k)];                                             \
	}

#define CALLING(name, k)                                                                  \
	static __attribute__((noinline)) uint32 name(uint32* data, uint32 count)             \
	{                                                                                    \
		uint32 local[SIZE(k)];                                                           \
		local[0] = data[0] + (k);                                                        \
		local[1] = data[1] ^ count;                                                      \
		local[(k) % SIZE(k)] = count * (k);                                              \
		if(count == 0)                                                                   \
		{                                                                                \
			return local[0] + local[1];                                                  \
		}                                                                                \
		uint32 a = CALLEE(k, 1)(local, count - 1);                                       \
		uint32 b = CALLEE(k, 2)(data, count - 1) + a * (k);                              \
		uint32 c = CALLEE(k, 3)(local, count - 1) ^ b;                                   \
		switch((a + (k)) % 6)                                                            \
		{                                                                                \
		case 0: c += CALLEE(k, 4)(data, a & 3); break;                                   \
		case 1: c -= CALLEE(k, 5)(local, b & 3); break;                                  \
		case 2: c ^= CALLEE(k, 6)(data, c & 3); break;                                   \
		case 3: c |= local[(k) % SIZE(k)]; break;                                        \
		case 4: c += (k) * 0x10001u; break;                                              \
		default: break;                                                                  \
		}                                                                                \
		g_sink += a + b + c;                                                             \
		if((c & 3) == 0)                                                                 \
		{                                                                                \
			return CALLEE(k, 7)(data, count - 1);                                        \
		}                                                                                \
		return c + local[1];                                                             \
	}

#define DEFINE_(name, k) LOOPING(CAT(name, _loop), k) CALLING(CAT(name, _call), k)
#define DEFINE(name) DEFINE_(name, KEY(__COUNTER__))
#define REFERENCE(name) CAT(name, _loop), CAT(name, _call),

#define TIMES10(m, p) m(p##0) m(p##1) m(p##2) m(p##3) m(p##4) m(p##5) m(p##6) m(p##7) m(p##8) m(p##9)
#define TIMES100(m, p)                                                                                    \
	TIMES10(m, p##0) TIMES10(m, p##1) TIMES10(m, p##2) TIMES10(m, p##3) TIMES10(m, p##4) TIMES10(m, p##5) \
	    TIMES10(m, p##6) TIMES10(m, p##7) TIMES10(m, p##8) TIMES10(m, p##9)
#define TIMES400(m, p) TIMES100(m, p##0) TIMES100(m, p##1) TIMES100(m, p##2) TIMES100(m, p##3)

TIMES400(DEFINE, f)

const Function TABLE[FUNCTION_COUNT] = {TIMES400(REFERENCE, f)};

#if PART == 0
uint32 g_sink;

void _start(void)
{
	uint32 data[2] = {1, 2};
	g_sink = TABLE[0](data, 4);
	__asm__ volatile("syscall");
	for(;;)
	{
	}
}
#endif
