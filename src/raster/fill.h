#pragma once
// The textured triangle fillers: perspective-correct, exact at every 16th pixel and stepped
// linearly between, opaque or additive. They read the three vertices' projVertices and
// mapCoords records of the active scene (the clip scratch records included) and ActivePage, and
// write the FrameBuffer.
#include "scene3d/scene.h"

void FillTriangleOpaque(const Face& face);
void FillTriangleAdditive(const Face& face);
