// The free dog-hat offer of the appearance panel, paid for with a rewarded advertisement.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class FreeSkinPesel : public Component {
public:
    static inline const std::string kRewardKey = "Pesel";
    /// The rewarded unit that pays a "Pesel" reward: a request without a key shows the
    /// overlay but loads no advertisement, so the hat would never arrive.
    static inline const std::string kAdKey = "pesel";

    void Load();
    void GetLoad();
    /// The catalogue reports that the hat is owned.
    void HasPesel();
    /// The offer button: asks for the dog-hat advertisement.
    void ShowReward();
    /// Reward listener: only a "Pesel" reward grants the hat.
    void OnReward(int count, const std::string& key);

    bool IsSetup() const { return _isSetup; }
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    Routine StartUp();
    void Hide();
    void RecordTaken();

    bool _isSetup = false;
    Ref<GameObject> _activateButton;
    Ref<GameObject> _screen;
    bool _bool = false;
};

/// Drag-to-turn preview of the character in the appearance panel.
class MenuModelRotation : public Component {
public:
    std::vector<Ref<Transform>> bodies;
    float mouseSensitivity = 1.0f;
    float rotY = 180.0f;

    /// The pointer-drag handler: turns by the mouse's horizontal movement of this frame.
    void OnDrag();
    /// A drag area's step: the movement's horizontal part stands for "Mouse X" (touch too).
    void OnDrag(Vector2 delta) { Drag(delta.x); }
    /// The same with the horizontal axis value given.
    void Drag(float mouseX);
    void Fields(FieldVisitor& v) override;
};

/// A turning ring of pedestals with a stored pick.
class CharactersRing : public Component {
public:
    void Next();
    void Prev();
    void Zerable();

    int SkinID() const { return _skinID; }
    Vector3 AngleStep() const { return _angleStep; }
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    void Turn(int direction);

    std::vector<Ref<Transform>> _pedestals;
    Vector3 _angleStep{};
    Vector3 _destenationAnngle{};
    Vector3 _curnAnngle{};
    float _time = 1.0f;
    float _timeCur = 0.0f;
    int _skinID = 0;
};

}  // namespace brisko
