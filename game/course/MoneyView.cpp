/*
 * Polls the wallet for the balance and listens to it for changes. Update rewrites the figure each
 * frame, so it does not depend on events, while Added and Removed animate the change label. If no
 * wallet exists on enabling, _wait keeps Start and Update retrying until Subscribe finds one.
 * Added and Removed both stop the running animation before starting their own, so a single routine
 * at a time moves the label and advances _durationCur.
 */
#include "game/course/MoneyView.h"

#include <string>

#include "engine/ui/Tween.h"
#include "game/course/CoinManager.h"

namespace brisko {

void MoneyView::Fields(FieldVisitor& v) {
    v("_text", _text);
    v("_textChanged", _textChanged);
    v("_changed", _changed);
    v("_start", _start);
    v("_end", _end);
    v("_duration", _duration);
}

void MoneyView::OnEnable() {
    if (!CoinManager::Instance)
        _wait = true;
    else
        Subscribe();
    HideChangeLabel();
}

void MoneyView::Start() {
    HideChangeLabel();
    if (_wait) Subscribe();
}

void MoneyView::Update() {
    // A wallet that appears after the view's first frame is still picked up.
    if (_wait) Subscribe();
    if (_text) {
        CoinManager* wallet = CoinManager::Instance.get();
        _text->text = std::to_string(wallet ? wallet->Coins() : 0);
    }
}

// The label is hidden after the routines stop, because an animation cut short never reaches its
// own hide at the end.
void MoneyView::OnDisable() {
    Unsubscribe();
    StopAllRoutines();
    HideChangeLabel();
}

void MoneyView::OnDestroy() { Unsubscribe(); }

void MoneyView::Subscribe() {
    CoinManager* wallet = CoinManager::Instance.get();
    if (!wallet) return;
    _wait = false;
    if (_subscribed == wallet) return;  // enabling again before the first frame
    // Listeners on an earlier wallet are dropped first, so the view follows one wallet at a time.
    Unsubscribe();
    _subscribed = Ref<CoinManager>(wallet);
    _addedId = wallet->OnMoneyAdded.AddListener(this, [this](int count) { Added(count); });
    _removedId = wallet->OnMoneyRemoved.AddListener(this, [this](int count) { Removed(count); });
}

// Works on the wallet remembered in _subscribed, not on Instance, which may be another one by now;
// the ids belong to the remembered wallet. If that wallet is gone, only the fields are reset.
void MoneyView::Unsubscribe() {
    if (CoinManager* wallet = _subscribed.get()) {
        wallet->OnMoneyAdded.RemoveListener(_addedId);
        wallet->OnMoneyRemoved.RemoveListener(_removedId);
    }
    _subscribed.reset();
    _addedId = _removedId = 0;
}

void MoneyView::HideChangeLabel() {
    if (_textChanged) Tween::Fade(_textChanged.get(), 0.0f, 0.0f);
}

// A gain starts with the label hidden and fades it in while it moves from _start to _end.
void MoneyView::Added(int count) {
    StopAllRoutines();
    if (_textChanged) _textChanged->text = Format("+{0}", count);
    _durationCur = 0;
    HideChangeLabel();
    StartRoutine(Animate(true));
}

// A payment is the mirror image: the label starts fully visible and fades out while it moves from
// _end to _start.
void MoneyView::Removed(int count) {
    StopAllRoutines();
    if (_textChanged) {
        _textChanged->text = Format("-{0}", count);
        Tween::Fade(_textChanged.get(), 1.0f, 0.0f);
    }
    _durationCur = 0;
    StartRoutine(Animate(false));
}

Routine MoneyView::Animate(bool upward) {
    if (_textChanged) Tween::Fade(_textChanged.get(), upward ? 1.0f : 0.0f, _duration, true);
    while (true) {
        // A duration of 0 or less also ends here, before the division below.
        if (!(_durationCur < _duration)) {  // also ends at once for a duration that is not a number
            _durationCur = 0;
            HideChangeLabel();
            co_return;
        }
        // With _duration 1 and _durationCur 0.25, t is 0.25: a gain stands a quarter of the way
        // from _start, a payment a quarter of the way from _end.
        float t = Mathf::Clamp01(_durationCur / _duration);
        if (_changed) _changed->anchoredPosition = upward ? Vector2::Lerp(_start, _end, t) : Vector2::Lerp(_end, _start, t);
        // Read once per pass, so the time counted equals the time asked for in the wait.
        const float step = Time::fixedDeltaTime();
        _durationCur += step;
        co_await Wait::Seconds(step);
    }
}

}  // namespace brisko
