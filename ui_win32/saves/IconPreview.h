#pragma once

#include <atomic>

class CSaveIconRenderer;

// What the save icon preview draws each frame: a grey-white-grey gradient
// and the icon turning about its vertical axis, at the rotations and zoom
// the user set. Drawn on the render thread; the user-interface thread
// writes the view state.
class CIconPreview
{
public:
	// The whole client area of the given size; the renderer may be null.
	// Afterwards, when not dragging, the Y rotation grows by one degree.
	void DrawFrame(int width, int height, const CSaveIconRenderer* renderer);

	// Degrees; the zoom is the Z translation (-7 at start).
	std::atomic<double> rotationX = {0};
	std::atomic<double> rotationY = {0};
	std::atomic<double> zoom = {-7};
	std::atomic<bool> dragging = {false};
};
