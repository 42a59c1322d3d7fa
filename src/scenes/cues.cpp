// The timeline's tests on the music position and the scenes' times (scenes/cues.h). Nothing
// here reads the show's state: the callers hand in what they read, so that `zebpack music` can
// ask the same questions of a module it plays on its own.
#include "scenes/cues.h"

bool TitleFirstPhase(uint16_t order) { return order == kTitleFirstPhaseOrder; }

int64_t TitleFadeLevel(int32_t tick) {
  return tick < kTitleFadeEndTick ? (kTitleFadeEndTick - int64_t{tick}) / 6 : 0;
}

bool TitleOverBeforePass(uint16_t order) { return order >= kTitleEndOrder; }

bool TitleOverAfterPass(uint16_t order, int32_t row) { return order == kTitleLastOrder && row > kTitleLastRow; }

bool RingCaptionShown(int32_t sceneFrame) { return sceneFrame > kRingCaptionFirstFrame; }

int32_t RingCaptionLevel(int32_t sceneFrame) { return (sceneFrame - kRingCaptionFirstFrame) >> 2; }

bool RingCrossFading(uint16_t order) { return order == kRingCrossFadeOrder; }

bool RingOverBeforePass(uint16_t order) { return order >= kRingEndOrder; }

bool RingOverAfterPass(uint16_t order, int32_t row) { return order == kRingLastOrder && row > kRingLastRow; }

// Level 30 at row value 47 for the panel and 63 for the text: both are in by the end of a
// 64-row pattern.
int32_t PanelFadeLevel(int32_t row) { return 2 * row - 64; }

int32_t TextFadeLevel(int32_t row) { return 2 * row - 96; }

bool PanelOverBeforePass(uint16_t order) { return order >= kPanelEndOrder; }

bool TextOverBeforePass(uint16_t order) { return order >= kTextEndOrder; }

bool FadeInDone(int32_t level) { return level >= kFadeInDoneLevel; }

bool ClosingOver(int32_t sceneFrame) { return sceneFrame > kClosingEndAfter; }
