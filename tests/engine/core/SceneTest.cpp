/*
 * Loads scenes and templates from JSON into a world and checks the resulting objects, component
 * fields, references and event calls. The Target component has a field of each kind the tests need
 * and a few methods that events can call by name. Documents come from memory or from a temporary
 * folder built by Assets, which the world reads by scene or template name. RegisterTarget has to
 * run before a document is loaded, because components are created from their registered type name.
 * Several tests feed malformed, deeply nested or self-containing documents and compare the logged
 * errors with what was still built.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"

using namespace brisko;
using nlohmann::json;

namespace {

class Target : public Component {
public:
    int count = 0;
    float speed = 1.5f;
    std::string label = "none";
    bool flag = false;
    Vector3 offset{};
    Color tint = Color::white();
    std::vector<int> list;
    Ref<Target> other;
    Ref<GameObject> obj;
    Ref<Transform> where;
    Event<int> onFire;
    Event<> onPing;
    Event<std::string> onText;
    TemplateRef spawn;
    // Fields does not visit this member, so its value can come only from Awake and shows whether
    // the reference was already set by then.
    bool awokeWithOther = false;

    // Each JSON key is tied to its member once, and the visitor's mode decides the direction: the
    // same list fills the members from a document and writes them back out. A member missing here
    // is neither read nor written.
    void Fields(FieldVisitor& v) override {
        v("count", count);
        v("speed", speed);
        v("label", label);
        v("flag", flag);
        v("offset", offset);
        v("tint", tint);
        v("list", list);
        v("other", other);
        v("obj", obj);
        v("where", where);
        v("onFire", onFire);
        v("onPing", onPing);
        v("onText", onText);
        v("spawn", spawn);
    }
    void Awake() override { awokeWithOther = static_cast<bool>(other); }

    void Bump() { ++count; }
    void Add(int n) { count += n; }
    void Scale(float f) { speed *= f; }
    void SetLabel(const std::string& s) { label = s; }
    void SetFlag(bool b) { flag = b; }
};

void RegisterTarget() {
    RegisterCoreTypes();
    // These strings are what documents use as "type", "component" and "method". The methods cover
    // a call without an argument and calls taking an int, a float, a string and a bool, so the
    // conversion of a stored "arg" is tested for each.
    ComponentRegistry::Get()
        .Register<Target>("Target")
        .Method("Bump", &Target::Bump)
        .Method("Add", &Target::Add)
        .Method("Scale", &Target::Scale)
        .Method("SetLabel", &Target::SetLabel)
        .Method("SetFlag", &Target::SetFlag);
}

/// A throwaway assets folder.
struct Assets {
    std::filesystem::path dir;
    Assets() {
        // The test's name is part of the path, so tests with different names do not share a folder
        // under the same seed.
        dir = std::filesystem::temp_directory_path() /
              ("brisko-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left, since a stale scene or template would
        // otherwise be found by name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
    }
    ~Assets() { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // world reads it. Streams create no folders: rel must lie in one that the constructor made, or
    // nothing is written and no error shows.
    void Write(const std::string& rel, const json& j) const { std::ofstream(dir / rel) << j.dump(2); }
    void WriteText(const std::string& rel, const std::string& text) const { std::ofstream(dir / rel) << text; }
};

// A refers to B and B/Inner, which come later in the document, so references can be resolved only
// once the objects exist. Inner is inactive and its component disabled, which must not keep paths
// from finding it.
const char* kScene = R"({
  "objects": [
    {"name": "A", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Target", "count": 5, "speed": 2.5, "label": "alpha", "flag": true,
                     "offset": [1, 0, -1], "tint": "#FF000080", "list": [1, 2, 3],
                     "other": "B/Inner", "obj": "B", "where": "B/Inner",
                     "onFire": [{"target": "B/Inner", "component": "Target", "method": "Add", "dynamic": true},
                                {"target": "B/Inner", "component": "Target", "method": "SetLabel", "arg": "fired"}],
                     "onPing": [{"target": "A", "component": "Target", "method": "Bump"},
                                {"target": "B/Inner", "component": "Target", "method": "Scale", "arg": 2},
                                {"target": "B/Inner", "component": "Target", "method": "SetFlag", "arg": true}]}]},
    {"name": "B", "tag": "Player", "layer": 2, "children": [
      {"name": "Inner", "active": false, "components": [{"type": "Target", "enabled": false}]}
    ]}
  ]
})";

}  // namespace

TEST(Scenes, LoadsFieldsReferencesAndWiring) {
    RegisterTarget();
    World w;
    w.LoadSceneNow(json::parse(kScene), "test", 3);
    auto* a = w.FindByPath("A")->GetComponent<Target>();
    auto* innerGo = w.FindByPath("B/Inner");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(innerGo, nullptr);
    auto* inner = innerGo->GetComponent<Target>();
    EXPECT_EQ(a->count, 5);
    EXPECT_FLOAT_EQ(a->speed, 2.5f);
    EXPECT_EQ(a->label, "alpha");
    EXPECT_TRUE(a->flag);
    EXPECT_EQ(a->offset, (Vector3{1, 0, -1}));
    // The last two hex digits of #FF000080 are the alpha: 0x80 is 128, so 128/255.
    EXPECT_NEAR(a->tint.a, 128.0f / 255, 1e-6);
    EXPECT_EQ(a->list, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a->other.get(), inner);
    EXPECT_EQ(a->obj.get(), w.FindByPath("B"));
    EXPECT_EQ(a->where.get(), &innerGo->transform());
    EXPECT_TRUE(a->awokeWithOther) << "references are set before Awake";
    EXPECT_NEAR(a->transform().position().y, 2, 1e-6);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90, 1e-3);
    EXPECT_EQ(w.FindByPath("B")->tag, "Player");
    EXPECT_EQ(w.FindByPath("B")->layer, 2);
    EXPECT_FALSE(innerGo->activeSelf());
    EXPECT_FALSE(inner->enabled());

    // Inner's count starts at 0 and Add receives the 7 because its call is dynamic. SetLabel is
    // not dynamic and gets its stored "fired" instead. Both run although Inner is inactive and its
    // component disabled.
    a->onFire.Invoke(7);
    EXPECT_EQ(inner->count, 7) << "dynamic call passes the event's argument";
    EXPECT_EQ(inner->label, "fired");
    // A's count goes from 5 to 6, and Inner's speed from its default 1.5 to 1.5 * 2 = 3.0.
    a->onPing.Invoke();
    EXPECT_EQ(a->count, 6);
    EXPECT_FLOAT_EQ(inner->speed, 3.0f) << "an integer argument reaches a float operation";
    EXPECT_TRUE(inner->flag);
    EXPECT_EQ(w.activeScene().buildIndex(), 3);
}

TEST(Scenes, BadInputIsReportedAndLoadsWhatItCan) {
    RegisterTarget();
    World w;
    ScopedLogCapture cap;
    // Each bad entry sits beside a good one: a count of the wrong type next to a valid speed, an
    // unknown component after a known one, and a bare number after an object. This shows that an
    // error costs only the entry it is in.
    json doc = json::parse(R"({"objects": [
        {"name": "A", "components": [
            {"type": "Target", "count": "many", "speed": 4, "other": "Nowhere",
             "onPing": [{"target": "A", "component": "Target", "method": "NoSuch"},
                        {"target": "A", "component": "Target", "method": "Add", "arg": "text"}]},
            {"type": "Unknown"},
            {"nope": 1}]},
        7
    ]})");
    w.LoadSceneNow(doc, "bad", -1);
    auto* a = w.FindByPath("A")->GetComponent<Target>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 0) << "a field of the wrong type keeps its default";
    EXPECT_FLOAT_EQ(a->speed, 4.0f) << "other fields still load";
    EXPECT_FALSE(a->other);
    // Neither call is kept: one names a method that was not registered, the other passes text to
    // Add, which takes an int.
    EXPECT_EQ(a->onPing.PersistentCallCount(), 0u);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "count"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "unknown component type Unknown"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "NoSuch"));
    // The document has seven bad entries: count, other, two calls, two components and the bare 7.
    // The check asks for at least six, so it does not depend on an exact number of messages.
    EXPECT_GE(cap->Count(LogLevel::Error), 6u);

    // A document that is not a scene at all loads empty.
    w.LoadSceneNow(json::array({1, 2}), "worse", -1);
    EXPECT_TRUE(w.activeScene().GetRootGameObjects().empty());
}

// Documents of the wrong shape are reported with the document, the object and the member,
// and never take the program down.
TEST(Scenes, MembersOfTheWrongKindAreReportedWhereTheyAre) {
    RegisterTarget();
    Assets assets;
    assets.Write("templates/box.json", json::parse(R"({"name": "Box", "components": [{"type": "Target"}]})"));
    // Numbers are chosen around the limits of the C++ types: 1e39 is above the largest float,
    // about 3.4e38, and 4294967296 is 2^32, one more than 32 bits can hold. The other entries have
    // a valid JSON value of the wrong kind, such as an object where a list belongs.
    assets.Write("scenes/Bad.json", json::parse(R"({"objects": [
        {"name": 5, "tag": 1, "layer": 99999999999, "active": "yes", "children": {"name": "C"}},
        {"name": "Far", "position": [1e39, 0, 0], "components": [{"type": "Target", "speed": 1e300, "count": 4294967296}]},
        {"template": "box", "name": "B", "overrides": [{"path": 5, "type": "Target", "count": 3}, {"type": 7}, 9]},
        {"template": 12},
        {"name": "Wired", "components": [{"type": "Target",
            "onPing": [{"target": 1, "component": "Target", "method": "Bump"},
                       {"target": "Wired", "component": "Target", "method": "Bump", "dynamic": "no"},
                       {"target": "Wired", "component": "Target", "method": "Bump"}]}]}
    ]})"));
    World w(WorldOptions{assets.dir, nullptr, 1});
    ScopedLogCapture cap;
    w.LoadSceneNow("Bad");
    auto roots = w.activeScene().GetRootGameObjects();
    // Five entries give four roots, because the one whose template is the number 12 has nothing to
    // build from.
    ASSERT_EQ(roots.size(), 4u);
    // With its name refused, the object keeps the default name, and the later messages about its
    // layer and children refer to it by that name.
    EXPECT_EQ(roots[0]->name, "GameObject");
    EXPECT_TRUE(roots[0]->activeSelf());
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "scene Bad: member \"name\" of an object is a number, not a string"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "member \"layer\" of object GameObject"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "member \"children\" of object GameObject is an object, not a list"));

    auto* far = w.FindByPath("Far");
    // 1e39 turns infinite as a float, so the whole position is dropped and stays at the origin.
    EXPECT_EQ(far->transform().position(), Vector3{}) << "an infinite position is refused";
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "Field position of scene Bad:Far: expected a finite number"));
    auto* t = far->GetComponent<Target>();
    EXPECT_FLOAT_EQ(t->speed, 1.5f);
    EXPECT_EQ(t->count, 0) << "an integer out of range does not wrap";

    // The override with the numeric path is skipped as a whole. Its count of 3 is not applied to
    // the root instead.
    EXPECT_EQ(w.FindByPath("B")->GetComponent<Target>()->count, 0);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "member \"path\" of an override of object B is a number"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "member \"template\" of a template instance is a number"));

    auto* wired = w.FindByPath("Wired")->GetComponent<Target>();
    EXPECT_EQ(wired->onPing.PersistentCallCount(), 1u) << "only the well-formed call is wired";
}

TEST(Scenes, DeepAndSelfContainingDocumentsAreRefused) {
    RegisterTarget();
    Assets assets;
    // A recursive walk needs stack for every level, so this depth would overflow it. The refusal
    // has to come before anything recurses into the document.
    const int deep = 150000;
    // The brackets are valid JSON and sit in a field value, not in the object tree, so the depth
    // limit has to cover the whole document and not just nested children.
    assets.WriteText("scenes/Deep.json", R"({"objects": [{"name": "A", "components": [{"type": "Target", "list": )" +
                                             std::string(deep, '[') + std::string(deep, ']') + "}]}]}");
    // 300 levels are only a little above the limit of 256 and would do no harm to the stack, so
    // this checks the limit itself for templates.
    assets.WriteText("templates/deep.json", R"({"name": "D", "x": )" + std::string(300, '[') + std::string(300, ']') + "}");
    // Two copies of itself at every level would double the objects per level.
    assets.Write("templates/twice.json", json::parse(R"({"name": "T", "components": [{"type": "Target"}],
        "children": [{"template": "twice"}, {"template": "twice"}, {"name": "Leaf"}]})"));
    // The loop here goes through two files: outer holds inner, which holds outer. Comparing a
    // template only with its direct parent would miss it.
    assets.Write("templates/outer.json", json::parse(R"({"name": "O", "children": [{"template": "inner"}]})"));
    assets.Write("templates/inner.json", json::parse(R"({"name": "I", "children": [{"template": "outer"}]})"));
    assets.Write("scenes/Loops.json", json::parse(R"({"objects": [{"template": "twice"}, {"template": "outer"}, {"template": "deep"}]})"));

    World w(WorldOptions{assets.dir, nullptr, 1});
    ScopedLogCapture cap;
    w.LoadSceneNow("Deep");
    // The failed load leaves the world in the scene it started with.
    EXPECT_EQ(w.activeScene().name(), "Untitled") << "the deep scene is not loaded";
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "more than 256 levels deep"));
    json inMemory = json::object();
    // A document passed in memory does not go through the file loader, so the depth has to be
    // checked on this way in as well.
    inMemory["objects"] = json::parse(std::string(deep, '[') + std::string(deep, ']'));
    w.LoadSceneNow(inMemory, "DeepInMemory", -1);
    EXPECT_TRUE(w.activeScene().GetRootGameObjects().empty());

    w.LoadSceneNow("Loops");
    auto roots = w.activeScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), 2u) << "the deep template is refused";
    // Of the three children only Leaf is left. The two nested copies are refused where they first
    // appear, one level down.
    EXPECT_EQ(roots[0]->transform().childCount(), 1u) << "the copies of itself are not built";
    EXPECT_NE(roots[0]->transform().Find("Leaf"), nullptr);
    EXPECT_NE(roots[1]->transform().Find("I"), nullptr);
    EXPECT_EQ(roots[1]->transform().Find("I/O"), nullptr);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "template twice contains itself"));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "template outer contains itself"));
    EXPECT_EQ(w.activeScene().objects().size(), 4u);
}

TEST(Scenes, TemplatesWithInnerReferencesInstancesAndBuildList) {
    RegisterTarget();
    Assets assets;
    // Paths in a template start at its root, and "." is the root itself: Left's other points up to
    // Pair and not to Left.
    assets.Write("templates/pair.json", json::parse(R"({
        "name": "Pair", "components": [{"type": "Target", "other": "Left", "label": "root",
                                        "onPing": [{"target": "Left", "component": "Target", "method": "Bump"}]}],
        "children": [{"name": "Left", "components": [{"type": "Target", "other": ".", "count": 1}]}]})"));
    // In nlohmann's brace syntax a list of pairs that begin with a string becomes an object, and a
    // plain list of strings an array. This gives {"scenes": ["Menu", "Course"]}, so Menu has build
    // index 0 and Course 1.
    assets.Write("scenes/build.json", json{{"scenes", {"Menu", "Course"}}});
    assets.Write("scenes/Menu.json", json::parse(R"({"objects": [{"name": "Spawner",
        "components": [{"type": "Target", "spawn": "pair"}]}]})"));
    // The override reaches into the template's child by path, while its obj names an object of the
    // scene outside the instance, listed after it.
    assets.Write("scenes/Course.json", json::parse(R"({"objects": [
        {"template": "pair", "name": "P1", "position": [0, 0, 10],
         "overrides": [{"path": "Left", "type": "Target", "count": 9, "obj": "Other"}]},
        {"name": "Other"}]})"));

    World w(WorldOptions{assets.dir, nullptr, 1});
    w.sceneManager().LoadScene(0);
    EXPECT_EQ(w.activeScene().name(), "Untitled") << "loading waits for the end of the frame";
    w.Frame(1.0 / 60);
    EXPECT_EQ(w.activeScene().name(), "Menu");
    auto* spawner = w.FindByPath("Spawner")->GetComponent<Target>();
    ASSERT_TRUE(spawner->spawn);

    // Two instances: each one's references stay inside it.
    auto* i1 = w.Instantiate(spawner->spawn, nullptr, Vector3{5, 0, 0});
    // The second instance hangs below the first, so a search for Left that was not bound to its
    // own instance could pick the wrong one.
    auto* i2 = w.Instantiate(spawner->spawn, &i1->transform());
    ASSERT_NE(i1, nullptr);
    ASSERT_NE(i2, nullptr);
    auto* root1 = i1->GetComponent<Target>();
    auto* left1 = i1->transform().Find("Left")->gameObject().GetComponent<Target>();
    auto* left2 = i2->transform().Find("Left")->gameObject().GetComponent<Target>();
    EXPECT_EQ(root1->other.get(), left1);
    EXPECT_EQ(left1->other.get(), root1);
    EXPECT_NE(left2->other.get(), root1);
    EXPECT_EQ(i1->transform().position(), (Vector3{5, 0, 0}));
    // The instance is active as soon as Instantiate returns, but it has not started, as no frame
    // has run since.
    EXPECT_TRUE(root1->HasStarted() == false && root1->isActiveAndEnabled());
    root1->onPing.Invoke();
    // The template gives Left a count of 1. Only the first instance's Left is bumped to 2, which
    // shows that event targets stay inside their instance too.
    EXPECT_EQ(left1->count, 2);
    EXPECT_EQ(left2->count, 1);

    w.sceneManager().LoadScene("Course");
    w.Frame(1.0 / 60);
    EXPECT_EQ(w.activeScene().buildIndex(), 1);
    auto* p1 = w.FindByPath("P1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->transform().position().z, 10);
    auto* left = w.FindByPath("P1/Left")->GetComponent<Target>();
    EXPECT_EQ(left->count, 9) << "the scene overrides a template's field";
    EXPECT_EQ(left->obj.get(), w.FindByPath("Other"));

    ScopedLogCapture cap;
    // Only indexes 0 and 1 exist. The error is logged by the call itself, with no frame in
    // between.
    w.sceneManager().LoadScene(7);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "build index 7"));
    EXPECT_EQ(w.LoadTemplate("../secret"), nullptr);
}

TEST(Scenes, WritingFieldsRoundTrips) {
    RegisterTarget();
    World w;
    w.LoadSceneNow(json::parse(kScene), "test", 0);
    auto* a = w.FindByPath("A")->GetComponent<Target>();
    // Turns references into paths and back for the visitor. A local struct cannot use the test's
    // local variables, so the world is passed in. The visitors get its address, so it must live as
    // long as they do.
    struct Ctx : FieldContext {
        World& w;
        explicit Ctx(World& world) : w(world) {}
        GameObject* FindObject(std::string_view p) override { return w.FindByPath(p); }
        std::string PathOf(const GameObject* go) override {
            std::string path = go->name;
            // Walks up to the root and puts each parent's name in front, so Inner becomes
            // "B/Inner", the form FindByPath takes.
            for (auto* t = go->transform().parent(); t; t = t->parent()) path = t->gameObject().name + "/" + path;
            return path;
        }
        TemplatePtr FindTemplate(const std::string&) override { return nullptr; }
    } ctx(w);
    json out = json::object();
    FieldVisitor writer(FieldVisitor::Mode::Write, out, &ctx);
    a->Fields(writer);
    EXPECT_EQ(out["other"], "B/Inner");
    EXPECT_EQ(out["onFire"][0]["dynamic"], true);
    EXPECT_EQ(out["onFire"][1]["arg"], "fired");

    auto* copy = w.CreateGameObject("copy")->AddComponent<Target>();
    // Reads with the same context, so the written paths resolve to the same objects in the same
    // world.
    FieldVisitor reader(FieldVisitor::Mode::Read, out, &ctx);
    copy->Fields(reader);
    EXPECT_EQ(copy->count, a->count);
    EXPECT_EQ(copy->other.get(), a->other.get());
    copy->onFire.Invoke(3);
    // The copied event still targets Inner, not something below the copy: Inner's count goes from
    // 0 to 3.
    EXPECT_EQ(a->other->count, 3);
}
