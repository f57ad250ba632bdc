/*
 * Writes the level time to a label each frame and, when a player template is set, instantiates it
 * in Start.
 */
#include "game/course/BriskoTimer.h"

#include <charconv>

namespace brisko {

void BriskoTimer::Fields(FieldVisitor& v) {
    v("_text0", _text0);
    v("_playerTemplate", _playerTemplate);
}

std::string BriskoTimer::FormatSeconds(float seconds) {
    char buf[32];
    // to_chars adds no terminating zero, so the string is built from the range up to end.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds);
    return Format("{0}", ec == std::errc() ? std::string(buf, end) : std::string("0"));
}

void BriskoTimer::Start() {
    if (_playerTemplate) world().Instantiate(_playerTemplate);
}

void BriskoTimer::Update() {
    if (auto* label = _text0.get()) label->SetText(FormatSeconds(Time::timeSinceLevelLoad()));
}

}  // namespace brisko
