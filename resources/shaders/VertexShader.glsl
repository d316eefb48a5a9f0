#version 110
// The clamp program's vertex stage: the fixed-function transform, with the
// colour, the first texture coordinates and the fog coordinate passed on.
void main()
{
	gl_FrontColor = gl_Color;
	gl_TexCoord[0] = gl_MultiTexCoord0;
	gl_FogFragCoord = gl_FogCoord;
	gl_Position = ftransform();
}
