// The overlay gate: is gameplay input held because an overlay is up? Each member is read
// from its component's Instance; a component that is absent counts as not shown.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <string>

namespace brisko {

enum class OverlayMember {
    SettingScreen,  // the settings screen is shown
    AdsScreen,      // the advertisement countdown screen is shown
    AdsButtonView,  // the coin offer is shown
    CourseWon,      // the course is won
    Chat,           // the chat is open
    AdPlaying,      // an advertisement is playing
};

class OverlayGate {
public:
    static constexpr int kMemberCount = 6;
    using Reader = std::function<bool()>;

    /// Installs how a member is read; the component's own code provides it, so this layer
    /// knows none of them. An empty reader makes the member read false again.
    static void Provide(OverlayMember member, Reader reader);

    /// One member; false when nothing provides it or its component is absent.
    static bool IsUp(OverlayMember member);
    static bool AnyUp(std::initializer_list<OverlayMember> members);

    /// The member sets the game tests.
    static bool All();              // movement, jump, camera turning, cursor, death sound
    static bool AdsOnly();          // the menu key
    static bool AllButChat();       // keyboard input, remote characters' sounds
    static bool ChatOnly();         // the local footsteps

    static const char* Name(OverlayMember member);

private:
    static std::array<Reader, kMemberCount>& Readers();
};

}  // namespace brisko
