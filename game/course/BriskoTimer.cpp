/*
 * Writes the time since the scene loaded into a label on every frame and spawns the player
 * template once at start; either reference may be unset.
 */
#include "game/course/BriskoTimer.h"

#include "engine/core/NumberText.h"

namespace brisko {

void BriskoTimer::Fields(FieldVisitor& v) {
    v("_text0", _text0);
    v("_playerTemplate", _playerTemplate);
}

std::string BriskoTimer::FormatSeconds(float seconds) {
    return ShortestText(seconds);
}

void BriskoTimer::Start() {
    if (_playerTemplate) world().Instantiate(_playerTemplate);
}

void BriskoTimer::Update() {
    if (auto* label = _text0.get()) label->SetText(FormatSeconds(Time::timeSinceLevelLoad()));
}

}  // namespace brisko
