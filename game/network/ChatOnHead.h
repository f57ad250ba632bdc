// The label over a player's head: the player's name (none over the local player's own
// head), or for a while the player's latest chat message in a bubble that then fades.
// Names and messages are shown as they are written: mark-up in them is never interpreted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class Image;
class RectTransform;
class Text;

class ChatOnHead : public Component {
public:
    Ref<Text> nameField;
    Ref<RectTransform> _root;
    Ref<Image> _messageIMG;
    float showTime = 3.0f;
    float fadeTime = 1.0f;
    std::string userName;
    uint32_t playerid = 0;
    bool showName = false;

    void Init(const std::string& playername, uint32_t pid, bool isLocalPlayer, bool requireRegisterListener);
    /// What the label shows now.
    std::string LabelText() const;

    void OnChatMessage(std::string sendername, std::string message, uint32_t sender);
    /// The bubble's text; the message shows literally.
    static std::string SetFormatting(const std::string& message);
    /// Seconds a bubble for this message stays before it fades.
    static float ShowTimeFor(const std::string& message);
    /// The message in the bubble while it is up (showing or fading), else empty.
    const std::optional<std::string>& Bubble() const { return _bubble; }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDisable() override;

private:
    Routine BubbleRoutine(std::string formatted);
    void ShowName();
    std::optional<std::string> _bubble;
};

}  // namespace brisko
