// The player's display name: loaded from the save record into the name panel and handed
// to the networked player; a typed name is filtered and cleaned before it is stored; a
// player with no stored name gets a default one.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class InputField;
class Text;

class PlayerNameToPref : public Component {
public:
    std::string username;

    void Load();
    void LoadSave();
    void SetNewName(const std::string& newName);
    std::string GetDefaultName();

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    Routine Loading();
    void Show(const std::string& name);

    Ref<Text> viewText;
    Ref<InputField> inputField;
    std::vector<std::string> _names;
    bool _loaded = false;
};

/// A name tag with a random name that always faces the main camera.
class NameManager : public Component {
public:
    void Init();
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void LateUpdate() override;

private:
    Routine WaitForCamera();

    Ref<Text> _peopleCountText;
    std::vector<std::string> _names;
    Ref<GameObject> _mainCamera;
};

/// Design-time tool: numbers the objects of its hierarchy, "object 0" first.
class Renamer : public Component {
public:
    void Rename();
};

}  // namespace brisko
