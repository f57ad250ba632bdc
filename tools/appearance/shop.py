#!/usr/bin/env python3
"""The appearance shop for a scene: the catalogue on a character, its hair models, the
panel of skin windows, the free dog-hat offer and "more money", built from the panel of
assets/scenes/appearance-test.json (the place to edit the panel itself).

make_course.py places it in the course; run this script to place it in the menu:

    python3 tools/appearance/shop.py
"""
import copy
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE = os.path.join(ROOT, "assets", "scenes", "appearance-test.json")
MENU = os.path.join(ROOT, "assets", "scenes", "BriskoMenu.json")
CANVAS = "ShopCanvas"
NAMES = ("Skins", "HairModels", "ShopPreview", CANVAS, "ShopBalance", "Ads", "SignIn")


def _rename(value, character, wallet):
    """Scene paths of the test scene, moved onto this scene's character, canvas and wallet."""
    if isinstance(value, str):
        if value == "Character" or value.startswith("Character/"):
            return character + value[len("Character"):]
        if value == "Canvas" or value.startswith("Canvas/"):
            return CANVAS + value[len("Canvas"):]
        if value == "Wallet":
            return wallet
        return value
    if isinstance(value, list):
        return [_rename(v, character, wallet) for v in value]
    if isinstance(value, dict):
        # Type names and texts are not paths.
        return {k: v if k in ("type", "component", "method", "text", "name") else _rename(v, character, wallet)
                for k, v in value.items()}
    return value


def _rect(anchor, pos, size, pivot=None):
    return {"type": "RectTransform", "anchorMin": anchor, "anchorMax": anchor, "pivot": pivot or anchor,
            "anchoredPosition": pos, "sizeDelta": size}


def _button(name, key, rect, calls, colour):
    return {"name": name, "components": [rect, {"type": "Image", "color": colour}, {"type": "Button", "onClick": calls}],
            "children": [{"name": "Label", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                 "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
                {"type": "Text", "text": "", "fontSize": 26, "alignment": "MiddleCenter", "color": "#FFFFFF",
                 "raycastTarget": False},
                {"type": "TextLocalizer", "_key": key}]}]}


def shop_objects(character, menu_components=(), preview=True, wallet="Wallet", open_at=(-10, 10), balance=False,
                 offer_at=None):
    """The shop's root objects. character: scene path of the BlockCharacter instance worn;
    menu_components: objects shown only with the male and female sets; preview: the panel
    turns the character when dragged; wallet: scene path of the CoinManager; balance: show
    the coin balance (a scene without a balance of its own)."""
    with open(SOURCE) as f:
        source = {o.get("name"): o for o in json.load(f)["objects"]}
    skins = _rename(copy.deepcopy(source["Skins"]), character, wallet)
    skins["components"][0]["_menuComponents"] = list(menu_components)
    hair = _rename(copy.deepcopy(source["HairModels"]), character, wallet)
    canvas = _rename(copy.deepcopy(source["Canvas"]), character, wallet)
    canvas["name"] = CANVAS
    # Above the scene's own screens, below the advertisement overlay.
    canvas["components"][0]["sortingOrder"] = 20
    children = {c["name"]: c for c in canvas["children"]}
    panel = children["Panel"]
    # A dim backdrop keeps clicks off the screen underneath while the panel is open.
    panel["components"].insert(1, {"type": "Image", "color": "#0A1420A0"})
    extra = []
    if preview:
        extra.append({"name": "Turn", "components": [
            {"type": "RectTransform", "anchorMin": [0.5, 0.1], "anchorMax": [0.78, 0.9], "pivot": [0.5, 0.5],
             "anchoredPosition": [0, 0], "sizeDelta": [0, 0]},
            {"type": "DragArea", "onDrag": [
                {"target": "ShopPreview", "component": "MenuModelRotation", "method": "OnDrag", "dynamic": True}]}]})
    extra.append(_button("MoreMoney", "moremoney", _rect([1, 1], [-10, -250], [420, 64]),
                         [{"target": wallet, "component": "CoinManager", "method": "ShowRewardForMoney"}], "#58C24A"))
    panel["children"] = extra[:1] + panel["children"] + extra[1:] if preview else panel["children"] + extra
    # Open and Close swap places: one button at a time, bottom right.
    opener = children["Open"]
    opener["components"][0] = _rect([1, 0], list(open_at), [260, 64])
    opener["components"][1]["color"] = "#F08A24"
    opener["children"][0]["components"][1]["text"] = ""
    opener["children"][0]["components"].append({"type": "TextLocalizer", "_key": "skins"})
    closer = children["Close"]
    closer["components"][0] = _rect([1, 0], list(open_at), [260, 64])
    closer["children"][0]["components"][1]["text"] = ""
    closer["children"][0]["components"].append({"type": "TextLocalizer", "_key": "close"})
    # The close button belongs to the open panel.
    panel["children"].append(closer)
    # Drawn in this order: the open panel covers the shop button, the offer stays on top.
    canvas["children"] = [opener, panel, children["Offer"]]
    if balance:
        # Top middle: clear of the menu's buttons, and of the panel's windows when it is open.
        canvas["children"].append({"name": "Coins", "components": [
            _rect([0.5, 1], [150, -20], [300, 80], [0.5, 1]), {"type": "Image", "color": [0, 0, 0, 0.35]}], "children": [
            {"name": "Icon", "components": [_rect([0, 0.5], [10, 0], [64, 64], [0, 0.5]),
                                            {"type": "Image", "sprite": "coin"}]},
            {"name": "Balance", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                 "anchoredPosition": [40, 0], "sizeDelta": [-90, 0]},
                {"type": "Text", "text": "0", "fontSize": 48, "alignment": "MiddleLeft", "color": "#FFE070",
                 "raycastTarget": False}]},
            {"name": "Change", "components": [_rect([0.5, 0], [0, -40], [200, 50], [0.5, 1]),
                {"type": "Text", "text": "", "fontSize": 40, "alignment": "MiddleCenter", "color": "#FFE070",
                 "raycastTarget": False}]}]})
    offer = children["Offer"]
    if offer_at is None:
        # The offer sits under the top-right corner's balance and hearts.
        offer["children"][0]["components"][0]["anchoredPosition"] = [-10, -330]
        offer["children"][1]["components"][0]["anchoredPosition"] = [-10, -400]
    else:
        # Bottom right, above the shop button: the button, its text to the left of it.
        x, y = offer_at
        offer["children"][0]["components"][0] = _rect([1, 0], [x, y], [260, 64])
        offer["children"][1]["components"][0] = _rect([1, 0], [x - 270, y - 13], [420, 90])
    objects = [skins, hair, canvas]
    if balance:
        objects.append({"name": "ShopBalance", "components": [{"type": "MoneyView", "_text": CANVAS + "/Coins/Balance",
            "_textChanged": CANVAS + "/Coins/Change", "_changed": CANVAS + "/Coins/Change", "_start": [0, -40],
            "_end": [0, -110], "_duration": 1.0}]})
    if preview:
        objects.insert(2, {"name": "ShopPreview", "components": [
            {"type": "MenuModelRotation", "bodies": [character], "mouseSensitivity": 30, "rotY": 180}]})
    return objects


def reward_calls(wallet="Wallet"):
    """What a scene's ad scheduler pays the shop's offers with (its OnReward list, GetReward included)."""
    return [{"target": wallet, "component": "CoinManager", "method": "Rewarded", "dynamic": True},
            {"target": CANVAS + "/Offer", "component": "FreeSkinPesel", "method": "OnReward", "dynamic": True}]


def place(scene_file, objects):
    with open(scene_file) as f:
        doc = json.load(f)
    kept = [o for o in doc["objects"] if o.get("name") not in NAMES]
    doc["objects"] = kept + objects
    with open(scene_file, "w") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    # The menu's own ad scheduler pays the offers; the menu has no die screen, so no life offer.
    # No banner in the menu: it belongs to the course, where the canvas makes room for it.
    ads = {"template": "Ads", "name": "Ads", "overrides": [{"path": ".", "type": "AdsManager", "OnReward":
           reward_calls("Progress") + [{"target": "Ads", "component": "AdsManager", "method": "GetReward"}]},
           {"path": ".", "type": "YandexBanner", "enabled": False}]}
    # The portal sign-in prompt: its button under the language button while not signed in.
    signin = {"name": "SignIn", "components": [
        {"type": "Canvas", "referenceResolution": [1920, 1080], "sortingOrder": 15},
        {"type": "AuthorizeScreen", "_text": "SignIn/Message", "_authorizeButton": "SignIn/Button",
         "_authorizeScreenReject": "SignIn/Reject", "_duration": 2.0}], "children": [
        _button("Button", "authorization", _rect([1, 1], [-40, -170], [460, 70]),
                [{"target": "SignIn", "component": "AuthorizeScreen", "method": "Authorize"}], "#7A4FE0"),
        {"name": "Message", "components": [_rect([0.5, 1], [0, -120], [1200, 80], [0.5, 1]),
            {"type": "Text", "text": "", "fontSize": 44, "alignment": "MiddleCenter", "color": "#FFFFFF",
             "raycastTarget": False}, {"type": "TextLocalizer", "_key": "authorizationsuxess"}]},
        {"name": "Reject", "active": False, "components": [_rect([1, 1], [-40, -250], [460, 70]),
            {"type": "Text", "text": "", "fontSize": 24, "alignment": "MiddleCenter", "color": "#FFFFFF",
             "raycastTarget": False}, {"type": "TextLocalizer", "_key": "authorizationreject"}]}]}
    # The menu's right side holds the server list: the offer goes to the bottom corner.
    place(MENU, [ads, signin] + shop_objects("Preview", menu_components=["Podium"], wallet="Progress",
                                             balance=True, offer_at=(-10, 100)))
    print("placed the shop in %s" % os.path.relpath(MENU, ROOT))
