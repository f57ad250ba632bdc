/*
 * Drives the sign-in button from request to saved result. Authorize starts the portal's sign-in,
 * whose answer calls AuthorizeSuxess or AuthorizeReject, and these queue the matching Get method
 * on PlayerSave so the record is touched from its queue. The askAuthorize and askReject marks in
 * the record make the first success and the first rejection count once.
 */
#include "game/ads/AuthorizeScreen.h"

#include "engine/ui/Tween.h"
#include "engine/ui/Widgets.h"
#include "game/ads/PortalSignIn.h"
#include "game/course/PlayerSave.h"

namespace brisko {

namespace {
void Hide(const Ref<GameObject>& go) {
    if (GameObject* g = go.get()) g->SetActive(false);
}
}  // namespace

void AuthorizeScreen::Fields(FieldVisitor& v) {
    v("_text", _text);
    v("_duration", _duration);
    v("_authorizeScreenReject", _authorizeScreenReject);
    v("_authorizeButton", _authorizeButton);
}

void AuthorizeScreen::HideText() {
    if (Text* t = _text.get()) Tween::Fade(t, 0.0f, 0.0f, true);
}

void AuthorizeScreen::Awake() {
    PublishNewest(Instance, this);
    HideText();
    if (Text* t = _text.get()) t->gameObject().SetActive(false);
}

// The button stays hidden until the queued callback has seen the record. That callback may run
// later, so it looks up PlayerSave again and does not rely on the earlier pointer.
void AuthorizeScreen::Start() {
    Hide(_authorizeButton);
    // Offered only while the record says no sign-in has succeeded yet.
    if (PlayerSave* save = PlayerSave::Instance.get())
        save->ExecuteMyDelegateInQueue(this, [this] {
            PlayerSave* s = PlayerSave::Instance.get();
            if (GameObject* b = _authorizeButton.get(); b && s && s->Progress().askAuthorize != 1) b->SetActive(true);
        });
}

// Unscaled time keeps the sign-in advancing while the game's time scale is zero.
void AuthorizeScreen::Update() { PortalSignIn::Service().Tick(Time::unscaledDeltaTime()); }

void AuthorizeScreen::OnDisable() { StopAllRoutines(); }

void AuthorizeScreen::OnDestroy() {
    StopAllRoutines();
    ClearIfSelf(Instance, this);
}

// _askAuthorization is set before Begin, so an answer delivered during that call already finds it.
void AuthorizeScreen::Authorize() {
    HideText();
    _askAuthorization = true;
    // The answer may come after this screen is gone (a scene load): then nobody hears it.
    PortalSignIn::Service().Begin([self = Ref<AuthorizeScreen>(this)](bool ok) {
        if (AuthorizeScreen* s = self.get()) ok ? s->AuthorizeSuxess() : s->AuthorizeReject();
    });
}

void AuthorizeScreen::AuthorizeSuxess() {
    Log::Info("Authorize Suxess");
    HideText();
    if (PlayerSave* save = PlayerSave::Instance.get()) save->ExecuteMyDelegateInQueue(this, [this] { GetAuthorize(); });
    // The scene reloads only after a sign-in started by Authorize; a success notified any other
    // way updates the record and leaves the scene alone. Clearing the flag first limits it to one
    // reload per request.
    if (_askAuthorization) {
        _askAuthorization = false;
        SceneManager::Current().LoadScene(0);
    }
}

// If the record already holds 1, the button is hidden and nothing is saved or announced. Otherwise
// the mark is written and saved before the announcement.
void AuthorizeScreen::GetAuthorize() {
    PlayerSave* save = PlayerSave::Instance.get();
    if (!save) return;
    Hide(_authorizeScreenReject);
    _authorized = save->Progress().askAuthorize == 1;
    if (_authorized) {
        Hide(_authorizeButton);
        return;
    }
    save->Progress().askAuthorize = 1;
    save->Save();
    Hide(_authorizeButton);
    // Disabling this screen stops its routines, so a callback that runs while it is inactive skips
    // the announcement.
    if (isActiveAndEnabled()) StartRoutine(ShowSuccess());
}

Routine AuthorizeScreen::ShowSuccess() {
    // The first success is announced for a moment.
    if (Text* t = _text.get()) {
        t->gameObject().SetActive(true);
        Tween::Fade(t, 1.0f, 0.0f, true);
    }
    // Real seconds let the message end on time even when the game is paused.
    co_await Wait::RealSeconds(_duration);
    HideText();
    co_await Wait::RealSeconds(0.02f);
}

void AuthorizeScreen::AuthorizeReject() {
    Log::Info("Authorize Reject");
    if (PlayerSave* save = PlayerSave::Instance.get())
        save->ExecuteMyDelegateInQueue(this, [this] { GetAuthorizeReject(); });
}

// _askReject tells whether an earlier rejection was on record: it is false after the first one,
// which writes the mark, and true from the next.
void AuthorizeScreen::GetAuthorizeReject() {
    PlayerSave* save = PlayerSave::Instance.get();
    if (!save) return;
    _askReject = save->Progress().askReject == 1;
    if (_askReject) return;
    save->Progress().askReject = 1;
    save->Save();
}

}  // namespace brisko
