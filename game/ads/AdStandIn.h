// What the player sees of the stand-in advertising network: a full-screen panel with a
// countdown and a close button while an advertisement plays, and the banner strip at the
// bottom while a banner shows (the other canvases then leave that strip free).
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Text;

class AdStandIn : public Component {
public:
    /// The player's close button: ends the advertisement on screen now.
    void Close();
    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;
    void OnDisable() override;

private:
    Ref<GameObject> _screen;
    Ref<Text> _countdown;
    Ref<GameObject> _banner;
    float _bannerHeight = 0.08f;  // share of the window's height
};

}  // namespace brisko
