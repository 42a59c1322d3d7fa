#pragma once
// The software rasteriser: vertex transform and projection, face set-up with back-face removal
// and near-plane clipping, the radix depth sort, the frame pipeline and the particle field.
#include <cstdint>

#include "raster/fill.h"
#include "scene3d/scene.h"
#include "show/pixel.h"

// Camera transform of the frame being drawn, and the object-to-camera transform of the object
// being processed.
extern Matrix ViewMatrix;
extern Matrix ObjectMatrix;

// `count` records from byte offset `firstOffset` (the same in all three arrays): into camera
// space, then projected unless the camera-space z has its sign bit set.
void TransformVertices(const Matrix& matrix, const Point3* source, Point3* cameraOut,
                       ProjectedVertex* projectedOut, int32_t firstOffset, int32_t count);

// One face of the active scene: back-face test, near-plane clip, then the filler.
void DrawFaceOpaque(const Face& face);
void DrawFaceAdditive(const Face& face);

// The depth sort over the active scene's sort buffers.
extern int32_t sortCount;
extern uint32_t SortHistogram[256];
void AppendFaces(const SceneObject& object);
void SortFaces();

// One frame of the active scene at SceneFrame into the FrameBuffer (never cleared here).
void RenderScene3D();

// The particle field: 2000 world-space points, the first 1000 drawn behind the objects, the
// others in front of them, as additive glows.
inline constexpr int kParticleCount = 2000;
extern Point3 ParticleCloud[kParticleCount];
extern Rgb555 GlowCentreColour;
extern Rgb555 GlowArmColour;
void DrawParticlesFar(int32_t frame);
void DrawParticlesNear();
void PlotGlowPoints(int32_t first, int32_t count);
// The cloud in camera space and on screen as the last DrawParticlesFar left it, with the camera
// of that frame (kept apart from ViewMatrix); ParticlesProjected once it has run.
extern Point3 ParticleCameraSpace[kParticleCount];
extern ProjectedVertex ParticleProjected[kParticleCount];
extern Matrix ParticleViewMatrix;
extern bool ParticlesProjected;
// The particle field back to before the cloud was built (for the tests).
void ResetParticles();

// Working state back to the start (for the tests).
void ResetRaster();
