/*
 * Turns one server record into a name and a fullness text. Init only stores the values;
 * Refreshstate writes them to the widgets, once at the start and again on each refresh event of
 * the list view. A press hands the stored record to the picker.
 */
#include "game/network/ServerConnectButton.h"

#include "game/course/PlayerStoreConsts.h"
#include "game/network/ConnectOrRefresh.h"
#include "game/network/RefreshServerListView.h"
#include "game/ui/LocalizationStrings.h"

namespace brisko {

namespace {
// The players text as a whole number: optional sign and digits, nothing else.
bool ParseCount(const std::string& s, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // A lone sign or an empty text is refused. Nine digits at most keep the value within int:
    // 999999999 fits, while ten digits might not.
    if (i == s.size() || s.size() - i > 9) return false;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}
}  // namespace

void ServerConnectButton::Fields(FieldVisitor& v) {
    v("_serverNameEn", _serverNameEn);
    v("_serverNameRu", _serverNameRu);
    v("_serverName", _serverName);
    v("_serverNameText", _serverNameText);
    v("_serverFullnessText", _serverFullnessText);
    v("_count", _count);
    v("_countCur", _countCur);
}

void ServerConnectButton::Init(GameServerData gmsrv) {
    _server = std::move(gmsrv);
    int players = 0;
    // Text that is no number becomes -1, which Refreshstate shows as an empty fullness.
    _countCur = ParseCount(_server.Players, players) ? players : -1;
    // The name is tried as a localisation key first; failing that, the record supplies a name for
    // the stored language, "ru" when none is stored.
    if (const std::string* text = LocalizationStrings::Strings().Find(_server.Name))
        _serverName = *text;
    else
        _serverName = _server.GetServerName(world().prefs().GetString(PlayerStoreConsts::local, "ru"));
}

void ServerConnectButton::Start() {
    if (RefreshServerListView* view = RefreshServerListView::Instance.get())
        view->OnServersRefreshed.AddListener(this, [this] { Refreshstate(); });
    Refreshstate();
}

void ServerConnectButton::Connect() {
    if (ConnectOrRefresh* picker = ConnectOrRefresh::Instance.get()) picker->Connect(_server);
}

void ServerConnectButton::Refreshstate() {
    if (_serverNameText) _serverNameText->SetText(_serverName);
    if (_serverFullnessText)
        _serverFullnessText->SetText(_countCur >= 0 ? Format("{0}/{1}", _countCur, _count) : std::string());
}

}  // namespace brisko
