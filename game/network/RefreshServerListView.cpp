/*
 * Runs the button's cool-down as two states held in _isPaused. RefreshServers zeroes the counter
 * and sets the flag; FixedUpdate counts fixed steps and clears it. The widgets are switched only
 * in FixedUpdate, so they follow a change of state at the next fixed step.
 */
#include "game/network/RefreshServerListView.h"

#include "engine/core/NumberText.h"

#include "game/network/MenuNetwork.h"
#include "game/network/server/ConnectionSovler.h"

namespace brisko {

namespace {
// The shortest decimal that reads back as the same float: 30 -> "30", 2.5 -> "2.5".
std::string Decimal(float v) { return ShortestText(v); }
}  // namespace

void RefreshServerListView::Fields(FieldVisitor& v) {
    v("OnServersRefreshed", OnServersRefreshed);
    v("_timer", _timer);
    v("_button", _button);
    v("_textTime", _textTime);
    v("_time", _time);
}

void RefreshServerListView::Awake() { PublishNewest(Instance, this); }
void RefreshServerListView::OnDestroy() { ClearIfSelf(Instance, this); }

// Does not look at _isPaused: a call during a cool-down starts the count over and fetches again.
void RefreshServerListView::RefreshServers() {
    _timwCur = 0;
    _isPaused = true;
    OnServersRefreshed.Invoke();
    if (NetworkManager* manager = FindNetworkManager(world())) {
        if (auto* solver = manager->GetComponent<ConnectionSovler>()) solver->RefreshgameServerList();
    }
}

void RefreshServerListView::FixedUpdate() {
    if (!_isPaused) {
        if (_timer) _timer->SetActive(false);
        if (_button) _button->SetActive(true);
        return;
    }
    if (_timer) _timer->SetActive(true);
    if (_button) _button->SetActive(false);
    // Shows the text built on the step before.
    if (_textTime) _textTime->SetText(_timeString);
    const int whole = static_cast<int>(_timwCur);
    // Pads to two digits: with _time 30, a counter of 9.98 gives "09/30" and 10.0 gives "10/30".
    _timeString = Format(_timwCur < 10 ? "0{0}/{1}" : "{0}/{1}", whole, Decimal(_time));
    _timwCur += Time::fixedDeltaTime();
    if (_timwCur > _time) {
        _timwCur = 0;
        _isPaused = false;
    }
}

}  // namespace brisko
