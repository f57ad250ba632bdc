#!/usr/bin/env python3
"""The name panel: the caption, the field where a player types a name, and a hint. The
typed name goes to a PlayerNameToPref on its end of editing (Enter, or a click elsewhere).

make_course.py places it in the online course (shown with the settings screen); run this
script to place it in the menu, beside the podium character:

    python3 tools/names/name_panel.py
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MENU = os.path.join(ROOT, "assets", "scenes", "BriskoMenu.json")
# The default names of a player who has none yet.
NAMES = ["Brisk", "Jumper", "Runner", "Skipper", "Dasher", "Hopper", "Sprinter", "Bouncer"]
# The longest name the name rules keep, in code points.
MAX_NAME = 24


def _rect(anchor, pos, size, pivot=None):
    return {"type": "RectTransform", "anchorMin": anchor, "anchorMax": anchor, "pivot": pivot or anchor,
            "anchoredPosition": pos, "sizeDelta": size}


def _label(name, key, size, rect, colour="#FFFFFF", bold=False):
    return {"name": name, "components": [rect, {"type": "Text", "text": "", "fontSize": size, "alignment": "MiddleLeft",
                                               "color": colour, "bold": bold, "raycastTarget": False},
                                         {"type": "TextLocalizer", "_key": key}]}


def name_panel(rect, owner, with_component, row=False):
    """The panel at rect; its field's end of editing goes to the PlayerNameToPref at the
    scene path owner (the panel itself when with_component). row: caption and field side
    by side, without the hint (a narrow strip)."""
    comps = [rect, {"type": "Image", "color": [0.08, 0.12, 0.2, 0.6]}]
    if with_component:
        comps.append({"type": "PlayerNameToPref", "inputField": owner + "/Field", "_names": NAMES})
    width, height = rect["sizeDelta"]
    field_rect = (_rect([0, 0.5], [300, 0], [width - 324, 56], [0, 0.5]) if row
                  else _rect([0, 1], [24, -72], [width - 48, 56], [0, 1]))
    field = {"name": "Field", "components": [
        field_rect,
        {"type": "Image", "color": [0.95, 0.96, 0.98, 0.95]},
        {"type": "InputField", "characterLimit": MAX_NAME, "onEndEdit": [
            {"target": owner, "component": "PlayerNameToPref", "method": "SetNewName", "dynamic": True}]}]}
    if row:
        return {"name": "NamePanel", "components": comps, "children": [
            _label("Caption", "playername", 30, _rect([0, 0.5], [24, 0], [270, 52], [0, 0.5]), bold=True), field]}
    return {"name": "NamePanel", "components": comps, "children": [
        _label("Caption", "playername", 30, _rect([0, 1], [24, -12], [width - 48, 52], [0, 1]), bold=True),
        field,
        _label("Hint", "playernamehint", 22, _rect([0, 1], [24, -136], [width - 48, 40], [0, 1]), "#DDE6F0")]}


def menu_panel():
    # Left of the podium character, between the play buttons and the server list.
    return name_panel(_rect([0, 1], [705, -285], [370, 190], [0, 1]), "Canvas/NamePanel", True)


def place_in_menu():
    with open(MENU) as f:
        scene = json.load(f)
    canvas = next(o for o in scene["objects"] if o.get("name") == "Canvas")
    canvas["children"] = [c for c in canvas["children"] if c.get("name") != "NamePanel"]
    canvas["children"].append(menu_panel())
    with open(MENU, "w") as f:
        json.dump(scene, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print("placed the name panel in %s" % os.path.relpath(MENU, ROOT))


if __name__ == "__main__":
    place_in_menu()
