#pragma once
// The four scenes of the timeline, each a set-up and a per-frame routine. The title and the
// particle ring present their frames themselves; the browser and the closing scene only draw
// into the FrameBuffer and the main routine presents.
#include <cstdint>

#include "show/pixel.h"

// Title: the background, the sheet (logo rows 0-70, shadow mask rows 73-163) and the sheet
// expanded 8 times vertically.
extern Rgb555* TitleBackground;
extern Rgb555* TitleSheet;
extern Rgb555* TitleOversampled;

void SetUpTitle();
void DrawTitleFrame();

// Particle ring: its 3D scene, the caption picture (132 x 100, the top 90 rows shown) and the
// state of the generator the cloud is drawn from (1 before the first draw).
struct Scene3D;
extern Scene3D* RingScene;
extern Rgb555* RingCaption;
extern uint32_t RingRandomState;

void BuildParticleCloud();
void SetUpParticleRing();
void DrawParticleRingFrame();

// Browser: its three pictures (also shown by the main routine's two transitions) and its state.
extern Rgb555* BrowserBackground;  // 320 x 200
extern Rgb555* BrowserPanel;       // 180 x 200
extern Rgb555* BrowserText;        // 200 x 2720
extern int32_t ScrollPosition;
extern int32_t DotCount;
extern Rgb555 DotColour;

void SetUpBrowser();
void DrawBrowserFrame();

// Closing scene: its 3D scene and the overlay whose three bands lie over it.
extern Scene3D* ClosingScene;
extern Rgb555* ClosingOverlay;

void SetUpClosing();
void DrawClosingFrame();

// Every scene's state back to before its set-up (for the tests).
void ResetScenes();
