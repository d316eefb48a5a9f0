/*
 * Draws one preview frame with fixed-function OpenGL: a flat background without depth testing,
 * then the icon in perspective under the shared rotations and zoom, and last the turn for the next
 * frame.
 */
#include "ui_win32/saves/IconPreview.h"
#include <GL/glew.h>
#include "ui_win32/saves/Projection.h"
#include "ui_win32/saves/SaveIconRenderer.h"

void CIconPreview::DrawFrame(int width, int height, const CSaveIconRenderer* renderer)
{
	glViewport(0, 0, width, height);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

	// The gradient: grey at the top and bottom edges, white in the middle.
	glDisable(GL_DEPTH_TEST);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// A unit square with y growing downwards, so the quads fill a viewport of any size.
	glOrtho(0, 1, 1, 0, -1, 1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glDisable(GL_TEXTURE_2D);
	glBegin(GL_QUADS);
	glColor3f(0.5f, 0.5f, 0.5f);
	glVertex2f(0, 0);
	glVertex2f(1, 0);
	glColor3f(1, 1, 1);
	glVertex2f(1, 0.5f);
	glVertex2f(0, 0.5f);
	glVertex2f(0, 0.5f);
	glVertex2f(1, 0.5f);
	glColor3f(0.5f, 0.5f, 0.5f);
	glVertex2f(1, 1);
	glVertex2f(0, 1);
	glEnd();
	glEnable(GL_TEXTURE_2D);

	if(renderer != nullptr && width > 0 && height > 0)
	{
		glEnable(GL_DEPTH_TEST);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		SaveGl::SetPerspective(45.0, static_cast<double>(width) / height, 0.1, 100.0);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		// OpenGL applies these to a vertex from last to first: flip Y and Z, lower by 2, turn,
		// then push back by the zoom. The icon therefore turns about a point 2 units up.
		glTranslated(0, 0, zoom.load());
		glRotated(rotationX.load(), 1, 0, 0);
		glRotated(rotationY.load(), 0, 1, 0);
		glTranslated(0, -2, 0);
		glScaled(1, -1, -1);
		glColor3f(1, 1, 1);
		renderer->Render();
	}

	if(!dragging)
	{
		rotationY = rotationY + 1;
	}
}
