#pragma once
// The current scene at a scene time: the camera's ViewMatrix and each object's ObjectMatrix,
// pure functions of the scene's keys and the frame (ticks).
#include <cstdint>

#include "scene3d/scene.h"

// The first camera of the active scene at `frame`, into `view`.
void EvalCamera(int32_t frame, Matrix& view);
// Object nodeOrder[i] of the active scene at `frame`, combined with `view`, into `out`.
void EvalObject(int32_t frame, int32_t i, const Matrix& view, Matrix& out);
