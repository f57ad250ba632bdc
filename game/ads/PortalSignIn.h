// Our layer over the game portal's player sign-in. The portal runs the sign-in itself and
// reports the outcome; the game only starts it and hears the answer. There is no portal
// on this machine, so the service in use is a stand-in whose outcome a test chooses.
#pragma once

#include <functional>
#include <memory>

namespace brisko {

class PortalSignIn {
public:
    /// true: signed in; false: the sign-in failed or was refused.
    using Reply = std::function<void(bool)>;
    virtual ~PortalSignIn() = default;
    /// Starts a sign-in; reply is called once, from Tick, with the outcome.
    virtual void Begin(Reply reply) = 0;
    /// Lets time pass for the service (called every frame by the sign-in prompt).
    virtual void Tick(double seconds) = 0;

    /// The service in use; a FakePortalSignIn until another is installed.
    static PortalSignIn& Service();
    static void SetService(std::unique_ptr<PortalSignIn> service);
    /// Installs a fresh stand-in and returns it (tests, start-up).
    static class FakePortalSignIn& UseFake();
};

/// Answers every sign-in with `succeed` after `delay` seconds of Tick.
class FakePortalSignIn : public PortalSignIn {
public:
    bool succeed = true;
    double delay = 1.0;
    int begun = 0;

    void Begin(Reply reply) override;
    void Tick(double seconds) override;
    bool pending() const { return static_cast<bool>(_reply); }

private:
    Reply _reply;
    double _left = 0;
};

}  // namespace brisko
