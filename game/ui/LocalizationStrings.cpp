/*
 * Holds each interface text in two languages and decides which set the rest of the game reads. One
 * list of rows feeds both tables, so their keys and order cannot drift apart. Each table is built
 * on first use and then stays put, and choosing a language only moves a pointer from one to the
 * other. Until a choice is made that pointer is null, and readers get a separate copy of the
 * Russian table.
 */
#include "game/ui/LocalizationStrings.h"

#include "game/ui/OurGame.h"

namespace brisko {

LocalizedTable::LocalizedTable(std::vector<std::pair<std::string, std::string>> entries)
    : _entries(std::move(entries)) {
    // The index stores positions rather than pointers, so it stays right when a table is copied,
    // as Strings() does. For a repeated key emplace keeps the first position; the later pair still
    // counts in size() but Find never reaches it.
    for (size_t i = 0; i < _entries.size(); ++i) _index.emplace(_entries[i].first, i);
}

// The pointer leads into the table's own entries and is good for as long as that table lives.
const std::string* LocalizedTable::Find(std::string_view key) const {
    // The map is keyed by std::string with the default hash, so the view is copied into a string
    // for the lookup.
    auto it = _index.find(std::string(key));
    return it == _index.end() ? nullptr : &_entries[it->second].second;
}

namespace {

// Plain pointers to literals, so the list owns no text. A null in a language column marks a text
// that is worked out when the table is built.
struct Row {
    const char* key;
    const char* ru;
    const char* en;
};

// Every text of the interface, in the order the tables keep.
const std::vector<Row>& Rows() {
    // Built on the first call and shared by both tables. A new text needs one row here with both
    // languages filled in; a column left null would show the portal link instead.
    static const std::vector<Row> rows = {
        {"pistol1", "Пистолет 1", "Handgun 1"},
        {"pistol2", "Пистолет 2", "Handgun 2"},
        {"pistol3", "Пистолет 3", "Handgun 3"},
        {"pistol4", "Пистолет 4", "Handgun 4"},
        {"smg1", "Пистолет пулемет 1", "SMG 1"},
        {"smg2", "Пистолет пулемет 2", "SMG 2"},
        {"smg3", "Пистолет пулемет 3", "SMG 3"},
        {"smg4", "Пистолет пулемет 4", "SMG 4"},
        {"smg5", "Пистолет пулемет 5", "SMG 5"},
        {"ar1", "Автомат 1", "AR 1"},
        {"ar2", "Автомат 2", "AR 2"},
        {"ar3", "Автомат 3", "AR 3"},
        {"sniper1", "Снайперка 1", "SR 1"},
        {"sniper2", "Снайперка 2", "SR 2"},
        {"gl1", "Гранатомет", "Grenade Launcher"},
        {"rl1", "Ракетница", "Rocket Launcher"},
        {"grip", "рукоять", "Grip"},
        {"laser", "лазер", "Laser"},
        {"muzzle", "глушитель", "Muzzle"},
        {"scope", "прицел", "Scope"},
        {"look", "Осмотреть", "Look"},
        {"play", "Играть", "Play"},
        {"expensive", "Дорого", "Expensive"},
        {"back", "назад", "Back"},
        {"die", "Помер", "Died"},
        {"press_eny_key", "Нажмите любую кнопку для выхода в меню", "Press any button to exit the menu"},
        {"reward", "Награда", "Reward"},
        {"successful_extraction", "Успешное извлечение", "Successful extraction"},
        {"loading", "Загрузка", "Loading"},
        {"sensitivity", "Чувствительность мыши", "Mouse sensitivity"},
        {"audiolvl", "Громкость", "Audio lvl"},
        {"musiclvl", "Громкость музыки", "Music lvl"},
        {"lang", "Язык: Русский", "Language: English"},
        {"savetext", "Сохранение:", "Save:"},
        {"saveauto", "Авто", "Auto"},
        {"savemanual", "Ручное", "Manual"},
        {"returntogame", "Вернуться к игре", "Return to game"},
        {"grenade", "Граната", "Grenade"},
        {"ads3", "Реклама через 3", "Ads in 3"},
        {"ads2", "Реклама через 2", "Ads in 2"},
        {"ads1", "Реклама через 1", "Ads in 1"},
        {"ads", "Реклама", "Ads"},
        {"addnewblocks",
         "Левая кнопка мыши: поставить блок\nПравая кнопка мыши: убрать блок\nКолесо мыши: выбрать блок",
         "Left mouse button: place a block\nRight mouse button: remove a block\nMouse wheel: pick a block"},
        {"controls",
         "W A S D: бег\nПробел: прыжок\nМышь: обзор\nКолесо мыши: приближение\nV: вид от первого или третьего лица\nEsc: настройки",
         "W A S D: run\nSpace: jump\nMouse: look around\nMouse wheel: zoom\nV: first or third person view\nEsc: settings"},
        {"settings", "Настройки", "Settings"},
        {"palette", "Палитра", "Palette"},
        {"inventory", "Инвентарь", "Inventory"},
        {"cancel", "Отмена", "Cancel"},
        {"skins", "Скины", "Skins"},
        {"putonskin", "Надеть скин", "Put on skin"},
        {"clearworld", "Очистить мир", "Clear world"},
        {"clearworldQuation", "Очистить текущий мир и начать заново?", "Clear the current world and start over?"},
        {"ok", "Да", "Ok"},
        {"owngame", "Наши игры", "Our games"},
        {"ourgamelink", nullptr, nullptr},  // the portal link, built from its settings
        {"buyall", "Купить все за 10", "Buy everything for 10"},
        {"playername", "Имя игрока", "Player name"},
        {"playernamehint", "Введите имя и нажмите Enter", "Type a name and press Enter"},
        {"chatbutton", "Чат", "Chat"},
        {"chatsend", "Отправить", "Send"},
        {"close", "Закрыть", "Close"},
        {"serverlist", "Список серверов", "Server list"},
        {"gender", "Тело", "Gender"},
        {"hair", "Прическа", "Hair"},
        {"haircolor", "Цвет волос", "Hair color"},
        {"face", "Лицо", "Face"},
        {"bodycolor", "Цвет кожи", "Body color"},
        {"tshirtcolor", "Цвет футболки", "T-shirt color"},
        {"pantscolor", "Цвет штанов", "Pants color"},
        {"shoecolor", "Цвет обуви", "Shoe color"},
        {"buy50", "Купить 50", "Buy 50"},
        {"buy70", "Купить 70", "Buy 70"},
        {"buy100", "Купить 100", "Buy 100"},
        {"equip", "Надеть", "Equip"},
        {"moremoney", "Больше денег", "More money"},
        {"freeskin", "Бесплатный скин", "Free skin"},
        {"freeskinpes", "Посмотрите рекламу и бесплатно получите шапку песика", "Watch the ad and get a free dog hat"},
        {"connect", "Подключиться", "Connect"},
        {"refresh", "Обновить", "Refresh"},
        {"serverisfull", "Сервер переполнен", "Server is full"},
        {"tryconnectinglater", "попробуйте подключиться позже", "try connecting later"},
        {"leavegame", "Покинуть игру", "Leave game"},
        {"openchatnotification", "* Нажмите \"Enter\", чтобы открыть чат", "* Press \"Enter\" to open chat"},
        {"closechatnotification", "* Нажмите \"Esc\", чтобы закрыть чат", "* Press \"Esc\" to close chat"},
        {"openchatnotificationM", "* Нажмите \"значок чата\", чтобы открыть чат", "* Press \"chat icon\" to open chat"},
        {"closechatnotificationM", "* Нажмите \"значок чата\", чтобы закрыть чат", "* Press \"chat icon\" to close chat"},
        {"checkpoints", "Чекпоинты", "Checkpoints"},
        {"checkpointselect", "Выбор чекпоинта", "Select checkpoint"},
        {"checkpointselectavaleble", "Перейдите к доступному чекпоинту", "Go to an available checkpoint"},
        {"authorization", "Авторизация", "Authorization"},
        {"authorizationmessage", "Авторизуйтесь, чтобы иметь возможность продолжить игру на другом устройстве.",
         "Log in to be able to continue playing on another device."},
        {"authorizationreject", "Авторизация не удалась. Попробуйте позже.", "Authorization failed. Try later."},
        {"authorizationsuxess", "**Авторизация прошла успешно!**", "**Authorization was successful!**"},
        {"newcheckpoint", "**Доступен новый чекпоинт**", "**New checkpoint available**"},
        {"win", "Вы выиграли", "You won"},
        {"winscore", "Ваш счет:", "You score:"},
        {"winsbet", "Улучшите свой результат или посмотрите другие наши игры",
         "Improve your score or check out our other games"},
        {"tostart", "В начало", "To start"},
        {"message", "Сообщение", "Message"},
        {"server", "Сервер", "Server"},
        {"connectmessage", "Подключение к серверу", "Connecting"},
        {"errorconnectmessage", "Не удалось подключиться к серверу", "Unable connect to server"},
        {"playoffline", "Играть без сети", "Play offline"},
        {"playersonline", "Игроков в сети:", "Players online:"},
        {"selectmap", "Выберите карту", "Select a map"},
        {"belowmap", "Нажмите кнопку играть под иконкой карты", "Click the play button below the map icon"},
        {"comingsoon", "Скоро будет доступно", "Coming soon"},
        {"adsdie", "Посмотреть рекламу и воскреснуть", "Watch the ad and be resurrected"},
        {"adslife", "Воскреснуть за сердечко", "Resurrect for the heart"},
        {"adsretry", "Начать с начала", "Start over"},
        {"your50", "Выполучите 50 монет после просмотра рекламы", "Get 50 coins after watching ads"},
        {"adsloading", "Идет загрузка рекламы...", "Advertisement loading..."},
    };
    return rows;
}

LocalizedTable Build(bool russian) {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(Rows().size());
    // Worked out once per table, before the loop, since it does not depend on the row or the
    // language.
    const std::string link = LocalizationStrings::OurGamesLink();
    for (const Row& r : Rows()) {
        const char* text = russian ? r.ru : r.en;
        // For the key "play" this stores "Играть" when russian is true and "Play" when it is
        // false. For "ourgamelink" both columns are null, so either table gets the link.
        entries.emplace_back(r.key, text ? std::string(text) : link);
    }
    return LocalizedTable(std::move(entries));
}

}  // namespace

const LocalizedTable& LocalizationStrings::StringsRu() {
    // A local static keeps one address for the whole process, which SetLanguage relies on when it
    // stores a pointer to it. It is also built on demand, so no other global has to be set up
    // first.
    static const LocalizedTable table = Build(true);
    return table;
}

const LocalizedTable& LocalizationStrings::StringsEn() {
    static const LocalizedTable table = Build(false);
    return table;
}

// Returns the pointer itself by reference, so that SetLanguage and ResetProcessState can assign
// through the call.
const LocalizedTable*& LocalizationStrings::Current() {
    static const LocalizedTable* current = nullptr;
    return current;
}

const LocalizedTable& LocalizationStrings::Strings() {
    // Before the first pick: a third table with the Russian content.
    static const LocalizedTable startCopy = StringsRu();
    // Null means no language has been chosen yet. The copy is a distinct object, so its address
    // differs from that of StringsRu() even though the texts are equal.
    const LocalizedTable* t = Current();
    return t ? *t : startCopy;
}

// Takes only the two table codes: "uk" would leave the table as it is, so a record or device
// language has to pass through LocalizationManager::CodeFor first. Labels already on screen keep
// their text until they are refreshed.
void LocalizationStrings::SetLanguage(const std::string& lang) {
    if (lang == "ru")
        Current() = &StringsRu();
    else if (lang == "en")
        Current() = &StringsEn();
}

// Uses the default host and developer name, not the settings of an OurGame component in a scene.
// For a host that BuildLink refuses the result is empty, and the row then holds an empty text; the
// reason in error stays here.
std::string LocalizationStrings::OurGamesLink() {
    std::string error;
    return OurGame::BuildLink(OurGame::kDefaultHost, OurGame::kDefaultDeveloperName, error);
}

// Only the choice is undone. The tables are kept, as their content does not depend on it, and the
// stored setting is left alone, so a test that needs a blank one has to clear it itself.
void LocalizationStrings::ResetProcessState() {
    first_start = true;
    Current() = nullptr;
}

}  // namespace brisko
