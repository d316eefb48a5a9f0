/* The importing test module ("b.irx"): calls the library "calc" that
   a.irx registered. */
int printf(const char* format, ...);
int calc_add(int a, int b);

unsigned int results[4];

__attribute__((section(".text.start"))) int _start(int argc, char** argv)
{
	results[0] = calc_add(2, 3);
	results[1] = 0x600D;
	printf("b.irx: %d\n", results[0]);
	return 0;
}
