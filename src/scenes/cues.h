#pragma once
// What the timeline waits for: the music positions and scene times at which the opening's loops
// end and its scenes change. The driver's loops and the scenes test them through this header,
// and `zebpack music` steps the same tests with an author's module, so each threshold lives here
// alone. A position is what MusicPosition gives: the order index and the row value, one more
// than the row's index (0 before the first row).
#include <cstdint>

// Loop 1, the title. In order 0 it fades in over black; from the next order on the logo bobs
// and the background flashes over it, one level weaker a tick and gone after kTitleFlashTicks;
// whatever the music, its picture fades out towards kTitleFadeEndTick.
inline constexpr uint16_t kTitleFirstPhaseOrder = 0;
inline constexpr int32_t kTitleFlashTicks = 32;
inline constexpr int32_t kTitleFadeEndTick = 1000;
// It ends at order kTitleEndOrder, or once the row value passes kTitleLastRow in kTitleLastOrder.
inline constexpr uint16_t kTitleEndOrder = 3;
inline constexpr uint16_t kTitleLastOrder = 2;
inline constexpr int32_t kTitleLastRow = 16;

// Loop 2, the particle ring. Its caption shows from the scene frame after kRingCaptionFirstFrame,
// one level stronger every four frames (RingCaptionLevel); in order kRingCrossFadeOrder the frame cross-fades
// into the browser's picture with the rows. It ends at order kRingEndOrder, or once the row value
// passes kRingLastRow in kRingLastOrder.
inline constexpr int32_t kRingCaptionFirstFrame = 900;
inline constexpr uint16_t kRingCrossFadeOrder = 6;
inline constexpr uint16_t kRingEndOrder = 7;
inline constexpr uint16_t kRingLastOrder = 6;
inline constexpr int32_t kRingLastRow = 30;

// Loops 3 and 4: the browser's panel, then its text window, fade in with the rows (levels from
// PanelFadeLevel and TextFadeLevel); each ends at its end order, or after the pass whose level
// reached kFadeInDoneLevel, the level at which a picture is added at its own strength.
inline constexpr uint16_t kPanelEndOrder = 7;
inline constexpr uint16_t kTextEndOrder = 8;
inline constexpr int32_t kFadeInDoneLevel = 30;

// Loops 5 and 6 wait for no music: the browser for Escape, the closing scene for
// kClosingEndAfter ticks after its first frame. Each then fades out from kFadeOutFirstLevel, one
// level a frame, and ends at level 0.
inline constexpr int32_t kClosingEndAfter = 1200;
inline constexpr int32_t kFadeOutFirstLevel = 31;

// The tests. "Before a pass" runs on the position the pass would draw with, and ends the loop
// without drawing; "after a pass" on the position the next pass will see.
bool TitleFirstPhase(uint16_t order);
// The level the title's whole picture is faded to at `tick` in its second phase (31 or more
// leaves it as it is).
int64_t TitleFadeLevel(int32_t tick);
bool TitleOverBeforePass(uint16_t order);
bool TitleOverAfterPass(uint16_t order, int32_t row);
bool RingCaptionShown(int32_t sceneFrame);
int32_t RingCaptionLevel(int32_t sceneFrame);
bool RingCrossFading(uint16_t order);
bool RingOverBeforePass(uint16_t order);
bool RingOverAfterPass(uint16_t order, int32_t row);
int32_t PanelFadeLevel(int32_t row);
int32_t TextFadeLevel(int32_t row);
bool PanelOverBeforePass(uint16_t order);
bool TextOverBeforePass(uint16_t order);
bool FadeInDone(int32_t level);
bool ClosingOver(int32_t sceneFrame);
