/* A float loop for the recompiler benchmarks: damped springs stepped again
   and again, single precision throughout. Ends in SYSCALL. */
#define COUNT 256
#define ROUNDS 64

static float g_position[COUNT];
static float g_velocity[COUNT];
float g_result;

void _start(void)
{
	for(int i = 0; i < COUNT; i++)
	{
		g_position[i] = (float)i * 0.5f;
		g_velocity[i] = 1.0f;
	}
	for(int round = 0; round < ROUNDS; round++)
	{
		for(int i = 0; i < COUNT; i++)
		{
			float acceleration = g_velocity[i] * -0.01f - g_position[i] * 0.001f;
			float velocity = g_velocity[i] + acceleration;
			float position = g_position[i] + velocity;
			if(position > 100.0f)
			{
				position -= 200.0f;
			}
			g_velocity[i] = velocity;
			g_position[i] = position;
		}
	}
	float sum = 0.0f;
	for(int i = 0; i < COUNT; i++)
	{
		sum += g_position[i];
	}
	g_result = sum;
	__asm__ volatile("syscall");
	for(;;)
	{
	}
}
