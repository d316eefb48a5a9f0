/*
 * Asks for no size but has weight 1 each way: beside one object of weight 1 it gets half the spare
 * room.
 */
#include "framework/LayoutStretch.h"

using namespace Framework;

CLayoutStretch::CLayoutStretch()
    : CLayoutObject(1, 1)
{
}

std::shared_ptr<CLayoutStretch> CLayoutStretch::Create()
{
	return std::make_shared<CLayoutStretch>();
}

int CLayoutStretch::GetPreferredWidth()
{
	return 0;
}

int CLayoutStretch::GetPreferredHeight()
{
	return 0;
}

void CLayoutStretch::ApplyGeometry() {}
