// Keeps the client-only part of a networked scene (the heads-up display, the menus, the
// appearance catalogue) out of a server that has no client: a client activates it, a
// dedicated server destroys it.
#pragma once

#include "engine/core/Engine.h"
#include "engine/net/NetworkBehaviour.h"

namespace brisko {

class ClientConfiguration : public NetworkBehaviour {
public:
    void OnStartClient() override;
    void OnStartServer() override;
    void Fields(FieldVisitor& v) override;

private:
    Ref<GameObject> clientTarget;
};

/// Leaves the online game: back to the first scene, or only ends the connection.
class LeaveButtonControl : public Component {
public:
    void LeaveStage();
    void Fields(FieldVisitor& v) override { v("_leaveOrLoad", _leaveOrLoad); }

private:
    bool _leaveOrLoad = false;
};

class Text;

/// Shows the number of players on the server.
class OnlinePlayersView : public Component {
public:
    void UpdatePlayersView(int players);
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    Ref<Text> count_text;
};

}  // namespace brisko
