/*
 * Keeps the one sign-in service in use and a fake that answers a single pending request after a
 * set delay.
 */
#include "game/ads/PortalSignIn.h"

namespace brisko {

namespace {
std::unique_ptr<PortalSignIn>& Slot() {
    static std::unique_ptr<PortalSignIn> service = std::make_unique<FakePortalSignIn>();
    return service;
}
}  // namespace

PortalSignIn& PortalSignIn::Service() { return *Slot(); }

void PortalSignIn::SetService(std::unique_ptr<PortalSignIn> service) {
    // Null is ignored, so Service() has an object to return.
    if (service) Slot() = std::move(service);
}

FakePortalSignIn& PortalSignIn::UseFake() {
    auto fake = std::make_unique<FakePortalSignIn>();
    FakePortalSignIn& ref = *fake;
    Slot() = std::move(fake);
    return ref;
}

void FakePortalSignIn::Begin(Reply reply) {
    ++begun;
    // A second press while one is under way keeps the first.
    if (_reply) return;
    _reply = std::move(reply);
    _left = delay;
}

void FakePortalSignIn::Tick(double seconds) {
    if (!_reply) return;
    _left -= seconds;
    // Ten ticks of 0.1 leave a tiny remainder of 1.0; the tolerance spares an extra tick.
    if (_left > 1e-9) return;
    Reply reply = std::move(_reply);
    // Cleared before the call so the reply can begin another sign-in.
    _reply = nullptr;
    reply(succeed);
}

}  // namespace brisko
