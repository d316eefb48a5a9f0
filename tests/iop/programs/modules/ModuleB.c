/* The importing test module ("b.irx"): calls the library "calc" that
   a.irx registered, and keeps what it was started with. */
int printf(const char* format, ...);
int calc_add(int a, int b);

/* 0: the call's result, 1: 0x600D once it returned, 2: argc, 3: the low two
   bits of the first three argv pointers, or'ed. */
unsigned int results[4];
/* argv[0] to argv[2], each cut to 15 characters. */
char arguments[3][16];

__attribute__((section(".text.start"))) int _start(int argc, char** argv)
{
	unsigned int alignment = 0;
	results[0] = calc_add(2, 3);
	results[1] = 0x600D;
	results[2] = argc;
	for(int i = 0; i < argc && i < 3; i++)
	{
		alignment |= (unsigned int)argv[i];
		for(int j = 0; j < 15 && argv[i][j] != 0; j++)
		{
			arguments[i][j] = argv[i][j];
		}
	}
	results[3] = alignment & 3;
	printf("b.irx: %d\n", results[0]);
	return 0;
}
