/*
 * Keeps one reader function per overlay in a table and answers by calling it, so nothing is cached
 * and a query reflects the moment it is made. Components fill the table through Provide; IsUp
 * reads one entry, AnyUp stops at the first that is up, and the named sets are fixed lists passed
 * to these two.
 */
#include "game/core/OverlayGate.h"

namespace brisko {

std::array<OverlayGate::Reader, OverlayGate::kMemberCount>& OverlayGate::Readers() {
    // Built on the first call, so Provide works even during static initialisation. The enum value
    // is the index, so kMemberCount must stay equal to the number of members.
    static std::array<Reader, kMemberCount> readers;
    return readers;
}

void OverlayGate::Provide(OverlayMember member, Reader reader) {
    Readers()[static_cast<int>(member)] = std::move(reader);
}

bool OverlayGate::IsUp(OverlayMember member) {
    const Reader& r = Readers()[static_cast<int>(member)];
    return r && r();
}

bool OverlayGate::AnyUp(std::initializer_list<OverlayMember> members) {
    for (OverlayMember m : members)
        if (IsUp(m)) return true;
    return false;
}

bool OverlayGate::All() {
    return AnyUp({OverlayMember::SettingScreen, OverlayMember::AdsScreen, OverlayMember::AdsButtonView,
                  OverlayMember::CourseWon, OverlayMember::Chat, OverlayMember::AdPlaying});
}

bool OverlayGate::AdsOnly() { return IsUp(OverlayMember::AdPlaying); }

bool OverlayGate::AllButChat() {
    return AnyUp({OverlayMember::SettingScreen, OverlayMember::AdsScreen, OverlayMember::AdsButtonView,
                  OverlayMember::CourseWon, OverlayMember::AdPlaying});
}

bool OverlayGate::ChatOnly() { return IsUp(OverlayMember::Chat); }

const char* OverlayGate::Name(OverlayMember member) {
    switch (member) {
        case OverlayMember::SettingScreen: return "settings";
        case OverlayMember::AdsScreen: return "adsScreen";
        case OverlayMember::AdsButtonView: return "adsOffer";
        case OverlayMember::CourseWon: return "won";
        case OverlayMember::Chat: return "chat";
        case OverlayMember::AdPlaying: return "adPlaying";
    }
    return "?";
}

}  // namespace brisko
