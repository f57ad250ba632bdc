#include "game/network/EtalonBeat.h"

#include <cmath>

#include "game/network/EtalonAnimationSync.h"

namespace brisko {

void EtalonBeat::Fields(FieldVisitor& v) {
    v("_period", _period);
    v("_value", _value);
}

void EtalonBeat::Update() {
    auto* etalon = GetComponent<EtalonAnimationSync>();
    if (!etalon || !etalon->isServer() || !(_period > 0.0f)) return;
    // Beats on the server's clock: one per period, however the frames fall.
    const long beat = static_cast<long>(std::floor(world().time().unscaledTime / _period));
    if (beat == _lastBeat) return;
    _lastBeat = beat;
    etalon->UpdateEtalonTime(_value);
    ++_announced;
}

}  // namespace brisko
