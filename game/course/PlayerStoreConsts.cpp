/*
 * Describes the preference keys in one table: the kind of value, the default as text and the use
 * of each. The table is information only; changing a row here changes no stored value and no
 * default applied elsewhere.
 */
#include "game/course/PlayerStoreConsts.h"

namespace brisko {

const std::vector<PlayerStoreConsts::KeyInfo>& PlayerStoreConsts::AllKeys() {
    using K = Kind;
    // Built once, on the first call, and returned by reference after that. Rows that name a
    // constant follow it when its text changes, but the quoted keys at the end must be kept equal
    // by hand to the text other components use. The defaults "1" and "0.25" likewise repeat
    // audioDefault, musicDefault and sensitivityDefault, so change both places together.
    static const std::vector<KeyInfo> keys = {
        {save, K::String, "", "the whole progress record (PlayerSave)"},
        {save_corrupt, K::String, "", "raw text of a record that could not be read (PlayerSave)"},
        {local, K::String, localDefault, "chosen language code, \"ru\" or \"en\""},
        {audio, K::Float, "1", "sound volume, 0 to 1"},
        {music, K::Float, "1", "music volume, 0 to 1"},
        {sensitivity, K::Float, "0.25", "mouse sensitivity"},
        {USER_GUID_KEY, K::String, "", "identifier of a save kept on the server; read only"},
        {USER_NAME_KEY, K::Unused, "", "declared; the name lives in the record"},
        {USER_SKIN_KEY, K::Unused, "", "declared; the appearance lives in the record"},
        {livetime, K::Unused, "", "declared"},
        {coins, K::Unused, "", "declared; the balance lives in the record"},
        {sex, K::Unused, "", "declared"},
        {askAuthorize, K::Unused, "", "declared; lives in the record"},
        {askReject, K::Unused, "", "declared; lives in the record"},
        {checkpoint, K::Unused, "", "declared"},
        {checkpoints, K::Unused, "", "declared; lives in the record"},
        {adsTimer, K::Unused, "", "declared"},
        {adsPause, K::Unused, "", "declared"},
        {"PlatformSkinID", K::Int, "0", "index of the model shown on the character ring"},
        {"PlatformCoins", K::Int, "0", "reset by the character ring; nothing reads it"},
        {"PlatformSkins", K::String, "", "reset by the character ring; nothing reads it"},
        {"cs_last_server", K::String, "", "raw text of the last server list fetched; nothing reads it"},
    };
    return keys;
}

}  // namespace brisko
