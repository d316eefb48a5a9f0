/* The exporting test module ("a.irx"): registers the library "calc",
   reports its arguments and the addresses it was relocated to. */
int printf(const char* format, ...);
int strlen(const char* text);
int RegisterLibraryEntries(void* exports);
int GetThreadId(void);
unsigned int shared_low(void);

struct export_table
{
	unsigned int magic;
	unsigned int link;
	unsigned int version;
	char name[8];
	void* functions[2];
};

/* What the test reads back, by symbol. */
unsigned int results[16];
void* last_return;

static int table[4] = {0x11, 0x22, 0x33, 0x44};
/* Both entries are addresses, so their final values depend on where the module is loaded. table[2]
   lies 8 bytes past table[0], so results[2] must come out as results[0] + 8. */
static int* const pointers[2] = {&table[2], &table[3]};

static int calc_add_export(int a, int b)
{
	last_return = __builtin_return_address(0);
	return a + b;
}

static struct export_table exports = {0x41E00000, 0, 0x101, "calc", {(void*)calc_add_export, 0}};

/* noinline keeps a real call to a real address. results[15] counts the calls, and _start makes
   one. */
__attribute__((noinline)) static int twice(int value)
{
	results[15]++;
	return value * 2;
}

__attribute__((section(".text.start"))) int _start(int argc, char** argv)
{
	unsigned int high;
	printf("a.irx: %d arguments, first %s\n", argc, argv[1]);
	results[0] = (unsigned int)&table[0];
	/* 0x22 + 0x44 = 0x66, which comes out right only if table is read at its relocated place. */
	results[1] = table[1] + table[3];
	results[2] = (unsigned int)pointers[0];
	results[3] = (unsigned int)&twice;
	results[4] = twice(21);
	results[5] = shared_low();
	/* Takes what shared_low left in $3, which its C return type doesn't expose. Another call
	   placed in between could overwrite the register. */
	__asm__ volatile("move %0, $3" : "=r"(high));
	results[6] = high;
	results[7] = argc;
	results[8] = strlen(argv[argc - 1]);
	results[9] = (unsigned int)argv;
	results[10] = GetThreadId();
	results[11] = RegisterLibraryEntries(&exports);
	results[12] = 0x600D;
	return 0;
}
