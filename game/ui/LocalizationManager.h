// Picks the language once per process from the save record, toggles it on request and
// refreshes the labels of its scene.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class TextLocalizer;

class LocalizationManager : public Component {
public:
    static inline Ref<LocalizationManager> Instance;

    Event<> OnRequestingEnvironmentData;

    const std::string& Locale() const { return _local; }

    /// The first pick of the process: "ru" for a record language of ru, be, kk, uk or uz,
    /// "en" for any other; stored under "local" and flushed.
    void InitLanguage();
    /// Toggles between Russian and English, stores the choice (unflushed), refreshes labels.
    void ChangeLanguage();

    /// The code a record language maps to.
    static std::string CodeFor(const std::string& recordLanguage);

    const std::vector<Ref<TextLocalizer>>& texts() const { return _texts; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override { PublishNewest(Instance, this); }
    void Start() override;
    void OnDestroy() override { ClearIfSelf(Instance, this); }

private:
    void RefreshTexts();

    std::string _local = "ru";
    std::vector<Ref<TextLocalizer>> _texts;
};

}  // namespace brisko
