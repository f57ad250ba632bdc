// The server list view: one button per server of the directory's list, in list order.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "game/network/server/ConnectionSovler.h"

namespace brisko {

class TestButtonSpawner : public Component {
public:
    Ref<Transform> conten;
    TemplateRef serverButton;
    Ref<ConnectionSovler> csolver;
    /// Canvas units from one button to the next, downwards.
    float spacing = 110.0f;

    void RefreshServerList(std::vector<GameServerData> servers);

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    ListenerId _listener = 0;
};

}  // namespace brisko
