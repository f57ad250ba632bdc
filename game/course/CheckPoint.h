// The course: checkpoints along +z from the start to the finish, the respawn point, the
// availability list kept in the save record, progress bars, the score and the win screen.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class BoxCollider;
class Collider;
class CheckPointManager;

enum class CheckPointState { passive = 0, active = 1 };

class CheckPoint : public Component {
public:
    static constexpr int kNewCheckPointCoins = 50;
    static constexpr int kFinishCoins = 150;

    CheckPointState State = CheckPointState::passive;
    bool IsFinish = false;

    int index() const { return _checkPointIndex; }
    bool avaleble() const { return _avaleble; }

    /// Listener of the manager's OnCheckPointAvaleble.
    void CheckPointAvaleble(int index, bool avaleble);
    /// Shows neither mark and leaves the menu button off, while availability is unknown.
    void HideAvailability();

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(Collider& other) override;

private:
    void Unsubscribe();
    void ShowAvailability();

    Ref<BoxCollider> _box;
    int _checkPointIndex = 0;
    Ref<Button> _checkPointButton;
    Ref<GameObject> _checkPointAvalable;
    Ref<GameObject> _checkPointNotAvalable;
    bool _avaleble = false;

    Ref<CheckPointManager> _subscribedTo;
    ListenerId _listener = 0;
};

class CheckPointManager : public Component {
public:
    static inline Ref<CheckPointManager> Instance;
    /// The course is won and the win screen is due.
    static bool IsWIN() { return Instance && Instance->IsWin; }

    /// Seconds after the scene loaded at which the time bonus starts to shrink, and by how much.
    static constexpr float kBonusGraceSeconds = 220.0f;
    static constexpr float kBonusLossPerSecond = 10.0f;

    Event<int, bool> OnCheckPointAvaleble;
    bool IsWin = false;

    void SetActiveCheckPoint(CheckPoint* active);
    void SetCheckPointAvaleble(int index);
    void CheckpointIsAvaleble();
    void ReturnToCheckPoint();
    void SelectCheckPoint(int index);
    void CloseWinScreen() { IsWin = false; }
    void ShowNewPointMessage();
    void Init(Transform* playerTransform) { _playerTransform = Ref<Transform>(playerTransform); }
    void Load();
    /// The stored availability of checkpoint index, once the list is known.
    std::optional<bool> KnownAvailability(int index) const;
    /// True the first time the finish is reached in this course run (a run starts with the
    /// scene and with every SelectCheckPoint(0)); the finish pays and wins only then.
    bool TakeFinish();
    bool finishReached() const { return _finishReached; }

    // State, for the heads-up display and the state file.
    const std::vector<bool>& availability() const { return _checkpointsAvaleble; }
    /// Index in the list of the checkpoint that is active, or -1.
    int ActiveIndex() const;
    float progress() const { return _curvaluePrev; }
    float score() const { return _score; }
    float scoreBonus() const { return _scoreBonus; }
    int scoreTotal() const { return _scoreTotal; }
    float distance() const { return _distance; }
    bool started() const { return _started; }
    const std::vector<Ref<CheckPoint>>& checkPoints() const { return _checkPoints; }
    Transform* playerTransform() const { return _playerTransform.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Routine StartUp();
    Routine NewPointMessage();
    void StoreAvailability();
    void LoadAvailability();
    void ReadAvailability();
    void ReturnPlayerTo(Vector3 position);
    float ZOf(size_t i) const;

    Ref<GameObject> _winScreen;
    Ref<Transform> _playerTransform;
    std::vector<Ref<CheckPoint>> _checkPoints;
    float _distance = 0;
    float _curvalue = 0;
    float _curvaluePrev = 0;
    Ref<Image> _progressEmpty;
    Ref<Image> _progressCur;
    Ref<Image> _progressCheckPoints;
    float _score = 0;
    float _scoreBonus = 0;
    Ref<Text> _text;
    int _scoreTotal = 0;
    Ref<Text> _newcheckpointText;
    float _duration = 3.0f;
    std::vector<bool> _checkpointsAvaleble;
    bool _started = false;
    bool _availabilityKnown = false;
    bool _finishReached = false;
    bool _warnedDistance = false;
};

/// Two level constants; the first one created is Instance, a duplicate removes itself.
class LevelConfig : public Component {
public:
    static inline Ref<LevelConfig> Instance;
    float GridStep = 300.0f;
    float START_PLAYER_YPOS = 78.0f;
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
};

/// A standalone win/lose screen; the first one created is Instance.
class WinScreen : public Component {
public:
    static inline Ref<WinScreen> Instance;
    void Show(const std::string& t0, const std::string& t1, const std::string& t2);
    void ShowWinScreen();
    void ShowLoseScreen();
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Ref<GameObject> _winScreen;
    Ref<GameObject> _loseScreen;
    Ref<Text> _text0;
    Ref<Text> _text1;
    Ref<Text> _text2;
    float _showTime = 2.0f;
    float _showTimeCur = 0.0f;
};

}  // namespace brisko
