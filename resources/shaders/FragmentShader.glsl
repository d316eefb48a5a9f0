#version 110
// The GS region clamp and region repeat modes, per axis, in texels:
//   1 region clamp: the coordinate is kept within [min, max];
//   2 region repeat: (coordinate AND min) OR max;
//   3 region repeat with a mask of 2^k - 1: (coordinate mod min) + max;
//   other modes leave the axis to the texture's own wrap.
// Then the GS texture function, as the fixed pipeline would apply it.
uniform sampler2D g_nTexture;
uniform ivec2 g_nClamp;
uniform ivec2 g_nMin;
uniform ivec2 g_nMax;
uniform vec2 g_nSize;
// 1: decal (the texel alone); otherwise the texel modulated by the colour.
uniform int g_nTexFunction;
// Nonzero: the alpha is the colour's (texture colour component off).
uniform int g_nVertexAlpha;
// Nonzero: linear fog by the fog coordinate.
uniform int g_nFog;

// (value AND mask) OR fix on the 10 low bits of integers, bit by bit: this
// GLSL has no integer bit operations. Negative values count in two's
// complement, as on the GS.
float AndOr(float value, float mask, float fix)
{
	float result = 0.0;
	float bit = 1.0;
	for(int i = 0; i < 10; i++)
	{
		float v = mod(floor(value / bit), 2.0);
		float m = mod(floor(mask / bit), 2.0);
		float f = mod(floor(fix / bit), 2.0);
		result += bit * max(v * m, f);
		bit *= 2.0;
	}
	return result;
}

float ClampAxis(float coordinate, int mode, float minimum, float maximum)
{
	if(mode == 1)
	{
		// To the texel centres, so the edge texels are taken whole.
		return clamp(coordinate, minimum + 0.5, maximum + 0.5);
	}
	if(mode == 2)
	{
		return AndOr(floor(coordinate), minimum, maximum) + fract(coordinate);
	}
	if(mode == 3)
	{
		return mod(coordinate, minimum) + maximum;
	}
	return coordinate;
}

void main()
{
	vec2 coordinate = gl_TexCoord[0].st * g_nSize;
	coordinate.s = ClampAxis(coordinate.s, g_nClamp.x, float(g_nMin.x), float(g_nMax.x));
	coordinate.t = ClampAxis(coordinate.t, g_nClamp.y, float(g_nMin.y), float(g_nMax.y));
	vec4 texel = texture2D(g_nTexture, coordinate / g_nSize);
	vec4 color = (g_nTexFunction == 1) ? texel : texel * gl_Color;
	if(g_nVertexAlpha != 0)
	{
		color.a = gl_Color.a;
	}
	if(g_nFog != 0)
	{
		float factor = clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0);
		color.rgb = mix(gl_Fog.color.rgb, color.rgb, factor);
	}
	gl_FragColor = color;
}
