// The level's constants and its visual and ballistic wind: the wind points along the
// windmill object's forward, scaled by the wind speed. Keeps the first instance.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class WorldValues : public Component {
public:
    static inline Ref<WorldValues> Instance;

    const std::string& PlayerObjectName() const { return _playerObjectName; }
    const std::string& InteractableObjectsTag() const { return _interactableObjectsTag; }
    float WindSpeed() const { return _windSpeed; }
    Vector3 Gravity() const { return _gravity; }
    Vector3 Wind() const { return _wind; }
    Vector3 WindNormilize() const { return _windMill ? _windMill->transform().forward() : Vector3::forward(); }

    std::string _playerObjectName = "Player";
    std::string _interactableObjectsTag = "Interactable";
    Ref<GameObject> _windMill;
    float _windSpeed = 5;
    Vector3 _gravity{0, -9.8f, 0};

    void Fields(FieldVisitor& v) override {
        v("_playerObjectName", _playerObjectName);
        v("_interactableObjectsTag", _interactableObjectsTag);
        v("_windMill", _windMill);
        v("_windSpeed", _windSpeed);
        v("_gravity", _gravity);
    }

protected:
    void Awake() override { PublishOrRemoveSelf(Instance, this, false); }
    void Update() override;
    void OnDestroy() override { ClearIfSelf(Instance, this); }

private:
    Vector3 _wind{};
};

/// The ballistic wind and gravity of the level: zero wind and (0, −9.8, 0) without one.
inline Vector3 BallisticWind() { return WorldValues::Instance ? WorldValues::Instance->Wind() : Vector3{}; }
inline Vector3 BallisticGravity() {
    return WorldValues::Instance ? WorldValues::Instance->Gravity() : Vector3{0, -9.8f, 0};
}

}  // namespace brisko
