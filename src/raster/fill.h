#pragma once
// The textured triangle fillers: perspective-correct, exact at every 16th pixel and stepped
// linearly between, opaque or additive. They read the three vertices' projVertices and
// mapCoords records of the active scene (the clip scratch records included) and ActivePage, and
// write the FrameBuffer.
#include "scene3d/scene.h"
#include "video/compose_simd.h"

void FillTriangleOpaque(const Face& face);
void FillTriangleAdditive(const Face& face);

// Which span kernels the fillers use: chosen on first use (the widest the processor runs)
// unless a path was selected. Returns false (and changes nothing) when the processor cannot run
// the path.
bool SelectFillPath(ComposePath path);
ComposePath ActiveFillPath();
// The kernel choice back to automatic.
void ResetFill();
