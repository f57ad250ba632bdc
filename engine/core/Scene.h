// A scene: the objects loaded together, and the build list that names scenes by index.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace brisko {

class GameObject;
class World;

class Scene {
public:
    Scene(std::string name, int buildIndex) : _name(std::move(name)), _buildIndex(buildIndex) {}
    const std::string& name() const { return _name; }
    int buildIndex() const { return _buildIndex; }
    /// Objects without a parent, in creation order.
    std::vector<GameObject*> GetRootGameObjects() const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return _objects; }

private:
    friend class World;
    friend class SceneBuilder;
    friend class GameObject;
    std::string _name;
    int _buildIndex;
    std::vector<std::unique_ptr<GameObject>> _objects;
};

/// True when arrays or objects in doc nest more than maxDepth levels.
bool DocumentTooDeep(const nlohmann::json& doc, size_t maxDepth);

/// A template: a JSON object tree, instantiated whole.
struct Template {
    std::string name;
    nlohmann::json root;
};
using TemplatePtr = std::shared_ptr<const Template>;

/// Field value naming a template by its file name in assets/templates.
struct TemplateRef {
    std::string name;
    TemplatePtr data;
    explicit operator bool() const { return static_cast<bool>(data); }
};

/// Scene loading by build index or name, done at the end of the frame.
class SceneManager {
public:
    explicit SceneManager(World& world) : _world(world) {}
    void LoadScene(int buildIndex);
    void LoadScene(const std::string& name);
    Scene& GetActiveScene();
    /// The build list from assets/scenes/build.json.
    const std::vector<std::string>& buildList();
    int BuildIndexOf(const std::string& name);
    bool HasPendingLoad() const { return _pending.has_value(); }

    /// Raised after a scene has loaded and its objects have woken.
    Event<Scene*> sceneLoaded;

    // The current world's manager.
    static SceneManager& Current();

private:
    friend class World;
    struct Pending {
        int index = -1;
        std::string name;
    };
    World& _world;
    std::optional<Pending> _pending;
    std::optional<std::vector<std::string>> _build;
};

}  // namespace brisko
