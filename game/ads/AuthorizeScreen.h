// The sign-in prompt: the game's side of a player account sign-in on the game portal. It
// records in the save record that a sign-in succeeded or failed, hides its button once
// signed in, and reloads the first scene after a sign-in the player asked for here.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Text;

class AuthorizeScreen : public Component {
public:
    static inline Ref<AuthorizeScreen> Instance;

    /// The sign-in button: marks that the player asked, and starts the portal's sign-in.
    void Authorize();
    /// The portal's notifications.
    void AuthorizeSuxess();
    void AuthorizeReject();
    /// Run from the save store's queue.
    void GetAuthorize();
    void GetAuthorizeReject();

    bool authorized() const { return _authorized; }
    bool askReject() const { return _askReject; }
    bool askAuthorization() const { return _askAuthorization; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Routine ShowSuccess();
    void HideText();

    Ref<Text> _text;
    float _duration = 2.0f;
    Ref<GameObject> _authorizeScreenReject;
    Ref<GameObject> _authorizeButton;
    bool _authorized = false;
    bool _askReject = false;
    bool _askAuthorization = false;
};

}  // namespace brisko
