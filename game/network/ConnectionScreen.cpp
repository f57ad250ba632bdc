/*
 * Fills a row of status views one result at a time and later hides the screen. Show passes the
 * status to the current view and moves on; once the index reaches the last view, Update counts
 * down and switches the screen off. ResetViews returns to the first view and cancels the
 * countdown.
 */
#include "game/network/ConnectionScreen.h"

#include <algorithm>

namespace brisko {

void ConnectionStatusView::Fields(FieldVisitor& v) {
    v("_ready", _ready);
    v("_failed", _failed);
}

void ConnectionStatusView::ResetView() {
    if (_ready) _ready->SetActive(false);
    if (_failed) _failed->SetActive(false);
}

// A status other than 0 or 1 changes nothing. Marks are only switched on here, so ResetView has to
// come between two different results.
void ConnectionStatusView::Show(int status) {
    if (status == 1) {
        if (_ready) _ready->SetActive(true);
    } else if (status == 0) {
        if (_failed) _failed->SetActive(true);
    }
}

void ConnectionScreen::Fields(FieldVisitor& v) {
    v("_screen", _screen);
    v("_connections", _connections);
    v("_time", _time);
}

void ConnectionScreen::Awake() { PublishOrRemoveSelf(Instance, this); }
void ConnectionScreen::OnDestroy() { ClearIfSelf(Instance, this); }
void ConnectionScreen::Start() { ResetViews(); }

void ConnectionScreen::Collect() {
    if (!_screen) return;
    // A view on the screen object itself is left out. Those found are added behind the views
    // already listed.
    for (auto* view : _screen->GetComponentsInChildren<ConnectionStatusView>(true))
        if (&view->gameObject() != &*_screen) _connections.push_back(Ref<ConnectionStatusView>(view));
}

void ConnectionScreen::ResetViews() {
    _index = 0;
    _timeCur = 0;
    _needHide = false;
    for (auto& view : _connections)
        if (view) view->ResetView();
}

void ConnectionScreen::Show(int status) {
    const int count = static_cast<int>(_connections.size());
    if (count == 0) return;
    if (ConnectionStatusView* view = _connections[static_cast<size_t>(_index)].get()) view->Show(status);
    const int next = _index + 1;
    // The index stops at the last view, so further results land there: with three views it runs 0,
    // 1, 2, 2.
    _index = std::min(next, count - 1);
    if (next >= count - 1) _needHide = true;
}

void ConnectionScreen::Update() {
    if (!_needHide) return;
    _timeCur += Time::deltaTime();
    if (_timeCur > _time) {
        _timeCur = 0;
        _needHide = false;
        if (_screen) _screen->SetActive(false);
    }
}

}  // namespace brisko
