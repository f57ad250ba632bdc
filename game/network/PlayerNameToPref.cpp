/*
 * Keeps a display name in step between the save record, the name panel and the networked player.
 * Start queues the load on the save object; a routine then waits for the record, takes its name or
 * a default one, shows it and hands it to PlayerNetworkResolver. A typed name takes the same way
 * after cleaning and is stored as well. Two separate components follow: a tag that turns to the
 * camera and a tool that renumbers a hierarchy.
 */
#include "game/network/PlayerNameToPref.h"

#include <cctype>

#include "engine/core/Fields.h"
#include "engine/render/Camera.h"
#include "engine/ui/Widgets.h"
#include "game/core/TextFilter.h"
#include "game/course/PlayerSave.h"
#include "game/network/NameRules.h"
#include "game/network/PlayerNetworkResolver.h"

namespace brisko {

namespace {
// An empty string counts as blank. Bytes are read as unsigned char because isspace is undefined
// for the negative values a signed char can give.
bool IsBlank(const std::string& s) {
    for (unsigned char c : s)
        if (!std::isspace(c)) return false;
    return true;
}
}  // namespace

void PlayerNameToPref::Fields(FieldVisitor& v) {
    v("viewText", viewText);
    v("inputField", inputField);
    v("_names", _names);
    v("username", username);
}

void PlayerNameToPref::Start() { Load(); }

void PlayerNameToPref::Load() {
    if (PlayerSave* save = PlayerSave::Instance.get()) save->ExecuteMyDelegateInQueue(this, [this] { LoadSave(); });
}

void PlayerNameToPref::LoadSave() { StartRoutine(Loading()); }

Routine PlayerNameToPref::Loading() {
    while (!PlayerSave::Instance || !PlayerSave::Instance->DataIsload()) co_await Wait::EndOfFrame();
    // From here on an empty username means the record holds none, which OnDestroy relies on.
    _loaded = true;
    username = PlayerSave::Instance->Progress().USER_NAME_KEY;
    // A player who never had a name gets one now, so others never see an empty label.
    if (IsBlank(username)) username = GetDefaultName();
    Show(username);
    PlayerNetworkResolver::SetLocalUserName(world(), username);
}

void PlayerNameToPref::Show(const std::string& name) {
    if (InputField* f = inputField.get()) f->SetTextWithoutNotify(name);
    if (Text* t = viewText.get()) {
        t->richText = false;
        t->SetText(name);
    }
}

void PlayerNameToPref::SetNewName(const std::string& typed) {
    // Mark-up goes first, so a word split by tags is still filtered; the filter's stars keep
    // the length, and a second cleaning trims what it may have left at the ends.
    std::string newName = NameRules::Clean(TextFilter::Apply(NameRules::Clean(typed)));
    // A name that cleaning left blank is dropped: the field goes back to the current name and
    // nothing is stored.
    if (IsBlank(newName)) {
        if (InputField* f = inputField.get()) f->SetTextWithoutNotify(username);
        return;
    }
    Show(newName);
    PlayerNetworkResolver::SetLocalUserName(world(), newName);
    username = newName;
    if (PlayerSave* save = PlayerSave::Instance.get()) {
        save->Progress().USER_NAME_KEY = newName;
        save->Save();
    }
}

std::string PlayerNameToPref::GetDefaultName() {
    std::string name = "Player";
    if (_names.empty())
        Log::Warning("PlayerNameToPref: no default names; using {0}", name);
    else
        name = NameRules::Clean(_names[static_cast<size_t>(world().random().Range(0, static_cast<int>(_names.size())))]);
    if (PlayerSave* save = PlayerSave::Instance.get()) {
        save->Progress().USER_NAME_KEY = name;
        save->Save();
    }
    return name;
}

void PlayerNameToPref::OnDestroy() {
    // Only once the record was read: before that an empty name here says nothing of it.
    if (!_loaded || !IsBlank(username)) return;
    // GetDefaultName also writes the record, so the name is kept for the next load.
    username = GetDefaultName();
    PlayerNetworkResolver::SetLocalUserName(world(), username);
}

// --- NameManager ---------------------------------------------------------------------

void NameManager::Fields(FieldVisitor& v) {
    v("_peopleCountText", _peopleCountText);
    v("_names", _names);
}

void NameManager::Start() { StartRoutine(WaitForCamera()); }

Routine NameManager::WaitForCamera() {
    bool missing = true;
    do {
        // The wait follows the test, so Init runs at least 0.05 s after the first look, and it
        // looks the camera up again itself.
        missing = Camera::Main(world()) == nullptr;
        co_await Wait::Seconds(0.05f);
    } while (missing);
    Init();
}

void NameManager::Init() {
    if (Text* t = _peopleCountText.get())
        t->SetText(_names.empty() ? "" : _names[static_cast<size_t>(world().random().Range(0, static_cast<int>(_names.size())))]);
    Camera* cam = Camera::Main(world());
    _mainCamera = Ref<GameObject>(cam ? &cam->gameObject() : nullptr);
}

void NameManager::LateUpdate() {
    GameObject* cam = _mainCamera.get();
    if (!cam) return;
    const Vector3 toward = cam->transform().position() - transform().position();
    // At the camera's own position there is no direction to face; 1e-8 is the square of a distance
    // of 0.0001.
    if (toward.sqrMagnitude() > 1e-8f) transform().SetRotation(Quaternion::LookRotation(toward, Vector3::up()));
}

void Renamer::Rename() {
    int n = 0;
    std::vector<Transform*> order{&transform()};
    // The list grows while it is walked, hence the index: an insert can invalidate iterators.
    // Children go in right behind their parent, so a root with A (holding B) and C is numbered
    // root 0, A 1, B 2, C 3.
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->gameObject().name = Format("object {0}", n++);
        // Depth first, in child order.
        std::vector<Transform*> kids;
        for (size_t c = 0; c < order[i]->childCount(); ++c) kids.push_back(order[i]->GetChild(c));
        order.insert(order.begin() + static_cast<long>(i) + 1, kids.begin(), kids.end());
    }
}

}  // namespace brisko
