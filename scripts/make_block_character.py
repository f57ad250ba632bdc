#!/usr/bin/env python3
"""Writes assets/templates/BlockCharacter.json: the block character with its three sets.

Every part is a joint object under "Model" (limbs pivot at their top joint: shoulder, hip,
ankle) with one child per character set ("Male", "Female", "Pomni") holding that set's box.
The body boxes carry a region mask in their vertex colours for the character shader:
r T-shirt, g pants, b shoes, a face (front side of the head only).
Run it again after changing the proportions below.
"""
import json
import os

SETS = ["Male", "Female", "Pomni"]
TSHIRT, PANTS, SHOES, SKIN, FACE = [1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 0], [0, 0, 0, 1]

# Per set: (width scale, head size, torso width, torso depth, arm width, leg width, shoe length)
LOOK = {
    "Male": dict(head=0.46, torso=(0.62, 0.34), arm=0.2, leg=0.26, foot=(0.28, 0.38)),
    "Female": dict(head=0.48, torso=(0.52, 0.3), arm=0.17, leg=0.22, foot=(0.24, 0.34)),
    "Pomni": dict(head=0.56, torso=(0.5, 0.32), arm=0.16, leg=0.2, foot=(0.22, 0.4)),
}
HIP_Y, LEG_LEN, FOOT_H, TORSO_H, ARM_LEN = 0.82, 0.7, 0.12, 0.7, 0.62


def box(size, center, mask, material):
    return [
        {"type": "MeshFilter", "_primitive": "box", "_size": size, "_center": center, "_mask": mask},
        {"type": "MeshRenderer", "_materials": [material]},
    ]


def set_children(build):
    out = []
    for s in SETS:
        mat = "CharacterPomni" if s == "Pomni" else "CharacterBody"
        comps, extra = build(LOOK[s], mat, s)
        out.append({"name": s, "active": s == "Male", "components": comps, "children": extra})
    return out


def head(look, mat, s):
    h = look["head"]
    extra = []
    if s == "Female":  # long hair falls behind, part of the set's look
        extra.append({"name": "Ponytail", "components": box([h * 0.5, h * 0.9, 0.12], [0, h * 0.4, -h * 0.55], SKIN, "HairFemale")})
    if s == "Pomni":  # jester hat with two bells
        extra.append({"name": "JesterHat", "components": box([h * 1.05, 0.14, h * 1.05], [0, h + 0.07, 0], SKIN, "PomniRed")})
        for side, mat2 in ((-1, "PomniRed"), (1, "PomniBlue")):
            extra.append({"name": "Horn" + ("L" if side < 0 else "R"), "position": [side * h * 0.45, h + 0.14, 0],
                          "rotation": [0, 0, -side * 35],
                          "components": box([0.14, 0.34, 0.14], [0, 0.17, 0], SKIN, mat2),
                          "children": [{"name": "Bell", "position": [0, 0.38, 0], "components": [
                              {"type": "MeshFilter", "_primitive": "sphere", "_size": [0.12, 0.12, 0.12], "_segments": 10},
                              {"type": "MeshRenderer", "_materials": ["PomniBell"]}]}]})
    return box([h, h, h], [0, h / 2, 0], FACE, mat), extra


def hair_styles():
    # Eight styles as simple shapes on top of the head (index 4 is the dog hat).
    hat = lambda name, comps, children=None: {"name": name, "active": name == "Style0",
                                              "components": comps, "children": children or []}
    shape = lambda prim, size, center, mat="Hair": [
        {"type": "MeshFilter", "_primitive": prim, "_size": size, "_center": center, "_segments": 12},
        {"type": "MeshRenderer", "_materials": [mat]}]
    part = lambda name, prim, size, center, mat="Hair": {"name": name, "components": shape(prim, size, center, mat)}
    return [
        hat("Style0", shape("box", [0.5, 0.12, 0.5], [0, 0.06, 0])),                       # short crop
        hat("Style1", shape("box", [0.52, 0.14, 0.52], [0, 0.07, 0]),
            [part("Back", "box", [0.52, 0.45, 0.1], [0, -0.2, -0.24])]),                    # long
        hat("Style2", shape("box", [0.48, 0.08, 0.48], [0, 0.04, 0]),
            [part("Spike%d" % i, "box", [0.1, 0.18, 0.1], [x, 0.16, 0]) for i, x in enumerate((-0.15, 0, 0.15))]),
        hat("Style3", shape("box", [0.5, 0.1, 0.5], [0, 0.05, 0]),
            [part("Bun", "sphere", [0.22, 0.22, 0.22], [0, 0.2, -0.1])]),                   # bun
        hat("Style4", shape("box", [0.54, 0.16, 0.54], [0, 0.08, 0], "DogHat"),
            [part("EarL", "box", [0.12, 0.22, 0.06], [-0.22, 0.2, 0], "DogHat"),
             part("EarR", "box", [0.12, 0.22, 0.06], [0.22, 0.2, 0], "DogHat")]),           # dog hat
        hat("Style5", shape("box", [0.1, 0.2, 0.46], [0, 0.1, 0])),                       # mohawk
        hat("Style6", shape("sphere", [0.56, 0.3, 0.56], [0, 0.04, 0])),                  # bowl
        hat("Style7", []),                                                                 # bald
    ]


def limb(name, pos, build):
    return {"name": name, "position": pos, "children": set_children(build)}


def main():
    model = {"name": "Model", "children": []}
    parts = model["children"]
    torso = limb("Torso", [0, HIP_Y, 0], lambda L, m, s: (box([L["torso"][0], TORSO_H, L["torso"][1]], [0, TORSO_H / 2, 0], TSHIRT, m), []))
    parts.append(torso)
    head_obj = limb("Head", [0, HIP_Y + TORSO_H, 0], head)
    head_obj["children"].append({"name": "Hair", "position": [0, 0.46, 0], "children": hair_styles()})
    parts.append(head_obj)
    for side, sx in (("Left", -1), ("Right", 1)):
        def arm(L, m, s, sx=sx):
            hand = {"name": "Hand", "components": box([L["arm"] * 0.9, 0.14, L["arm"] * 0.9], [0, -ARM_LEN - 0.07, 0], SKIN, m)}
            return box([L["arm"], ARM_LEN, L["arm"] * 1.1], [0, -ARM_LEN / 2, 0], TSHIRT, m), [hand]
        shoulder_x = sx * 0.41
        parts.append(limb(side + "Arm", [shoulder_x, HIP_Y + TORSO_H - 0.04, 0], arm))

        def leg(L, m, s):
            return box([L["leg"], LEG_LEN, L["leg"] * 1.05], [0, -LEG_LEN / 2, 0], PANTS, m), []

        def foot(L, m, s):
            return box([L["foot"][0], FOOT_H, L["foot"][1]], [0, -FOOT_H / 2, 0.05], SHOES, m), []
        leg_obj = limb(side + "Leg", [sx * 0.15, HIP_Y, 0], leg)
        leg_obj["children"].append(limb(side + "Foot", [0, -LEG_LEN, 0], foot))
        parts.append(leg_obj)
    doc = {
        "name": "BlockCharacter",
        "components": [
            {"type": "Animator", "graph": "BlockCharacter"},
            {"type": "BlockCharacterPose"},
            {"type": "BlockCharacterLook"},
        ],
        "children": [model],
    }
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    path = os.path.join(root, "assets", "templates", "BlockCharacter.json")
    with open(path, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    print("wrote", os.path.relpath(path, root))


if __name__ == "__main__":
    main()
