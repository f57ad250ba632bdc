#!/usr/bin/env python3
"""Writes assets/scenes/demo.json, the demo scene: the block character on a platform, scenery,
a follow camera the mouse turns, and widgets on a canvas. Run it again after changing it."""
import json
def mesh(prim, size, mat, **kw):
    f = {"type": "MeshFilter", "_primitive": prim, "_size": size}
    f.update(kw)
    return [f, {"type": "MeshRenderer", "_materials": [mat]}]
def obj(name, pos, comps, rot=None, children=None, **kw):
    o = {"name": name, "position": pos, "components": comps}
    if rot: o["rotation"] = rot
    if children: o["children"] = children
    o.update(kw)
    return o
objs = [
    {"name": "Progress", "components": [{"type": "PlayerSave", "_timeOut": 1.0}, {"type": "CoinManager"}]},
    {"name": "Narrator", "components": [{"type": "DemoNarrator", "_steps": 6, "_interval": 1.0}]},
    obj("Main Camera", [0, 3, 7], [{"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.3, "farClipPlane": 1000,
                                    "backgroundColor": "#8CC4EE"}, {"type": "CameraBrain", "defaultBlend": 0.5}],
        rot=[15, 180, 0], tag="MainCamera"),
    obj("FollowCamera", [0, 3, 7], [
        {"type": "VirtualCamera", "priority": 10, "follow": "Player", "fieldOfView": 55},
        {"type": "PanTiltAim", "horizontalAxis": {"maxSpeed": 300, "minValue": -180, "maxValue": 180, "wrap": True},
         "verticalAxis": {"maxSpeed": 300, "minValue": -30, "maxValue": 70}},
        {"type": "FramingBody", "cameraDistance": 6.5, "trackedObjectOffset": [0, 1.3, 0]},
        {"type": "CameraInputProvider"},
        {"type": "DemoMouseLook", "sensitivity": 0.06}], rot=[12, 200, 0]),
    obj("Sun", [0, 10, 0], [{"type": "Light", "color": "#FFF4E0", "intensity": 0.85}], rot=[50, 210, 0]),
    obj("Look", [0, 0, 0], [{"type": "RenderSettings", "ambientLight": [0.42, 0.45, 0.5], "fog": True,
                             "fogColor": "#8CC4EE", "fogStartDistance": 30, "fogEndDistance": 160}]),
    obj("Ground", [0, -6, 0], mesh("plane", [400, 1, 400], "Ground", _segments=8)),
    obj("Platform", [0, -0.5, 0], mesh("box", [8, 1, 8], "Platform"), children=[
        obj("TrimFront", [0, 0.02, 4.05], mesh("box", [8.1, 1.04, 0.12], "PlatformTrim")),
        obj("TrimBack", [0, 0.02, -4.05], mesh("box", [8.1, 1.04, 0.12], "PlatformTrim")),
        obj("Pillar", [0, -3, 0], mesh("cylinder", [2, 5, 2], "Stone", _segments=20)),
    ]),
    obj("StepLeft", [-6.5, -0.2, -2], mesh("box", [3, 0.6, 3], "Platform")),
    obj("StepRight", [6.5, 0.4, -3], mesh("box", [3, 0.6, 3], "Platform")),
    obj("FarPlatform", [0, 1.5, -14], mesh("box", [6, 1, 6], "Platform")),
]
for i, (x, z, s) in enumerate([(-12, -8, 1.0), (11, -12, 1.3), (-18, -25, 1.6), (16, -30, 1.2), (-8, 14, 1.1), (14, 10, 0.9)]):
    objs.append(obj("Tree%d" % i, [x, -6, z], mesh("cylinder", [0.6 * s, 6 * s, 0.6 * s], "Wood", _center=[0, 3 * s, 0], _segments=10),
                    children=[obj("Crown", [0, 6.5 * s, 0], mesh("sphere", [3.6 * s, 3.6 * s, 3.6 * s], "Leaves", _segments=14))]))
for i, (x, z, s) in enumerate([(-5, 8, 1.5), (6, 7, 1.0), (-14, -2, 2.0), (9, -20, 2.5)]):
    objs.append(obj("Rock%d" % i, [x, -5.8, z], mesh("sphere", [s, s * 0.7, s], "Stone", _segments=10)))
for i, (x, y, z) in enumerate([(-2.5, 0.8, -2.5), (2.5, 0.8, -2.5), (0, 3, -14), (-6.5, 0.9, -2), (6.5, 1.5, -3)]):
    objs.append(obj("Coin%d" % i, [x, y, z], [], children=[
        obj("Disc", [0, 0, 0], mesh("cylinder", [0.5, 0.08, 0.5], "Coin", _segments=18), rot=[90, 0, 0])])
    )
    objs[-1]["components"] = [{"type": "DemoSpin", "degreesPerSecond": 120}]
objs.append(obj("Billboard", [0, 2.0, -16.6], mesh("box", [0.2, 3.0, 0.2], "Wood", _center=[0, 1.5, 0]), children=[
    obj("Monitor", [0, 3.2, 0.12], mesh("box", [4.0, 2.25, 0.06], "Unlit") + [
        {"type": "DemoMonitor", "_camera": "Billboard/Monitor/Eye", "_width": 256, "_height": 144}], children=[
        # A second camera high above the platform, looking down at the player.
        obj("Eye", [0, 2.5, 16.5], [{"type": "Camera", "fieldOfView": 60, "backgroundColor": "#20303A", "depth": -1}],
            rot=[90, 180, 0])])]))
objs.append(obj("Rope", [0, 0, 0], [{"type": "LineRenderer", "_positions": [[3.8, 0.3, -3], [4.6, 0.1, -3], [5.2, 0.2, -3], [6.0, 0.55, -3]],
                                     "startWidth": 0.08, "endWidth": 0.08, "startColor": "#E8D8A0", "endColor": "#B89860"}]))
objs.append(obj("Sparkles", [0, 0.2, -2.5], [{"type": "ParticleSystem", "startLifetime": 1.2, "startSpeed": 2.5, "startSize": 0.12,
                                               "startColor": "#FFE070", "endColor": [1, 0.5, 0.2, 0], "rateOverTime": 12,
                                               "gravityModifier": 0.3, "spreadAngle": 30, "maxParticles": 300}]))
objs.append({"template": "BlockCharacter", "name": "Player", "position": [0, 0, 0], "rotation": [0, 20, 0], "overrides": [
    {"path": ".", "type": "BlockCharacterLook", "applyOnAwake": True, "set": 0, "hairStyle": 2, "face": 0,
     "bodyColor": "#F2C9A0", "tshirtColor": "#E83F6F", "pantsColor": "#2E4A7A", "shoesColor": "#202020", "hairColor": "#3A2410"}]})
objs.append({"template": "BlockCharacter", "name": "Friend", "position": [-6.5, 0.1, -2], "rotation": [0, 30, 0], "overrides": [
    {"path": ".", "type": "BlockCharacterLook", "applyOnAwake": True, "set": 1, "hairStyle": 3, "face": 6,
     "bodyColor": "#C68E5E", "tshirtColor": "#F2C230", "pantsColor": "#6A3FA0", "shoesColor": "#F0F0F0", "hairColor": "#1A1A1A"}]})
objs.append({"template": "BlockCharacter", "name": "Jester", "position": [6.5, 0.7, -3], "rotation": [0, -30, 0], "overrides": [
    {"path": ".", "type": "BlockCharacterLook", "applyOnAwake": True, "set": 2, "hairStyle": 7, "face": 9}]})

def rect(amin, amax, pivot, pos, size):
    return {"type": "RectTransform", "anchorMin": amin, "anchorMax": amax, "pivot": pivot, "anchoredPosition": pos, "sizeDelta": size}
ui = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}], "children": [
    {"name": "Title", "components": [rect([0, 1], [0, 1], [0, 1], [40, -30], [1100, 70]),
        {"type": "Text", "text": "<b>Brisko</b> demo: <color=#FFD040>drag</color> to look around", "fontSize": 44,
         "alignment": "UpperLeft", "color": "#FFFFFF"}]},
    {"name": "Greeting", "components": [rect([0, 1], [0, 1], [0, 1], [40, -100], [1100, 50]),
        {"type": "Text", "text": "Привет! <size=26>Добро пожаловать на трассу</size>", "fontSize": 34,
         "alignment": "UpperLeft", "color": "#FFFFFFDD"}]},
    {"name": "Coins", "components": [rect([1, 1], [1, 1], [1, 1], [-40, -30], [300, 80]),
        {"type": "Image", "color": [0, 0, 0, 0.35]},
        {"type": "MoneyView", "_text": "Canvas/Coins/Text", "_textChanged": "Canvas/Coins/Change/Text",
         "_changed": "Canvas/Coins/Change", "_start": [-10, 0], "_end": [-10, 40], "_duration": 1.0}], "children": [
        {"name": "Icon", "components": [rect([0, 0.5], [0, 0.5], [0, 0.5], [10, 0], [64, 64]), {"type": "Image", "sprite": "coin"}]},
        {"name": "Text", "components": [rect([0, 0], [1, 1], [0.5, 0.5], [40, 0], [-90, 0]),
            {"type": "Text", "text": "<b>0</b>", "fontSize": 48, "alignment": "MiddleLeft", "color": "#FFE070"}]},
        {"name": "Change", "components": [rect([0, 0], [0, 1], [1, 0.5], [-10, 0], [160, 0])], "children": [
            {"name": "Text", "components": [rect([0, 0], [1, 1], [0.5, 0.5], [0, 0], [0, 0]),
                {"type": "Text", "text": "", "fontSize": 36, "alignment": "MiddleRight", "color": "#FFFFFF"}]}]}]},
    {"name": "Lives", "components": [rect([1, 1], [1, 1], [1, 1], [-40, -120], [230, 70])], "children": [
        {"name": "Heart%d" % i, "components": [rect([0, 0.5], [0, 0.5], [0, 0.5], [i * 76, 0], [64, 64]),
                                               {"type": "Image", "sprite": "heart"}]} for i in range(3)]},
    {"name": "Stamina", "components": [rect([0.5, 0], [0.5, 0], [0.5, 0], [0, 40], [600, 28]),
        {"type": "Image", "color": [0, 0, 0, 0.4]}], "children": [
        {"name": "Fill", "components": [rect([0, 0], [1, 1], [0.5, 0.5], [0, 0], [-8, -8]),
            {}]}]},
    {"name": "SparkleButton", "components": [rect([0, 0], [0, 0], [0, 0], [40, 40], [320, 90]),
        {"type": "Image", "color": "#2F6FD6"},
        {"type": "Button", "onClick": [{"target": "Sparkles", "component": "ParticleSystem", "method": "Emit", "arg": 60},
                                       {"target": "Progress", "component": "CoinManager", "method": "AddMoney", "arg": 5}]}], "children": [
        {"name": "Label", "components": [rect([0, 0], [1, 1], [0.5, 0.5], [0, 0], [0, 0]),
            {"type": "Text", "text": "<b>Sparkle!</b> +5", "fontSize": 40, "color": "#FFFFFF"}]}]},
    {"name": "Volume", "components": [rect([1, 0], [1, 0], [1, 0], [-40, 60], [360, 40]),
        {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 0.8}]},
    {"name": "Name", "components": [rect([1, 0], [1, 0], [1, 0], [-40, 120], [360, 60]),
        {"type": "Image", "color": "#F4F4F4"}, {"type": "InputField", "characterLimit": 16, "text": "Player"}]},
]}
# The stamina bar shows a filled image.
ui["children"][4]["children"][0]["components"][1] = {"type": "Image", "color": "#50D070", "imageType": "Filled", "fillAmount": 0.7}
objs.append(ui)
doc = {"objects": objs}
open("/work/main/assets/scenes/demo.json", "w").write(json.dumps(doc, indent=1, ensure_ascii=False) + "\n")
