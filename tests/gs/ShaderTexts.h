#pragma once

namespace TestSupport
{
	// The clamp program's GLSL texts (resources/shaders), built into the
	// tests that have no resources to load them from.
	extern const char* const g_vertexShaderText;
	extern const char* const g_fragmentShaderText;
}
