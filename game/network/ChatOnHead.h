// The label over a player's head: the player's name (none over the local player's own
// head). Names are shown as they are written: mark-up in a name is never interpreted.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class Image;
class RectTransform;
class Text;

class ChatOnHead : public Component {
public:
    float showTime = 3.0f;
    float fadeTime = 1.0f;
    std::string userName;
    uint32_t playerid = 0;
    bool showName = false;

    void Init(const std::string& playername, uint32_t pid, bool isLocalPlayer, bool requireRegisterListener);
    /// What the label shows now.
    std::string LabelText() const;

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDisable() override;

private:
    Ref<Text> nameField;
    Ref<RectTransform> _root;
    Ref<Image> _messageIMG;
};

}  // namespace brisko
