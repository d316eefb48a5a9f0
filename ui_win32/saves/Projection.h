#pragma once

#include <GL/glew.h>
#include <cmath>

namespace SaveGl
{
	// gluPerspective, without GLU: the vertical field of view in degrees.
	inline void SetPerspective(double fieldOfView, double aspect, double nearPlane, double farPlane)
	{
		const double pi = 3.14159265358979323846;
		double top = nearPlane * std::tan(fieldOfView * pi / 360.0);
		double right = top * aspect;
		glFrustum(-right, right, -top, top, nearPlane, farPlane);
	}
}
