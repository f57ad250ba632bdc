#!/usr/bin/env python3
"""Writes the offline course scene (assets/scenes/BriskoLevelObstacleCourse.json) and the
online course built from it (assets/scenes/BriskoLevelObstacleCourseNetwork.json).

The course runs along +z at a height of TOP from a start checkpoint to a finish, one
section per obstacle kind, each ending on a checkpoint platform. Kill volumes fill the
space under it. Edit the sections here and run the script again:

    python3 tools/course/make_course.py
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "appearance"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "names"))
import shop  # noqa: E402
import name_panel  # noqa: E402

TOP = 30.0           # height of the path's surface
LAND, WATER = 3, 4   # scene layers the map picture reads
PIVOT = 0.87         # the character's position above its feet
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "scenes", "BriskoLevelObstacleCourse.json")
OUT_NETWORK = os.path.join(ROOT, "assets", "scenes", "BriskoLevelObstacleCourseNetwork.json")
COLOURS = ["CourseRed", "CourseBlue", "CourseYellow", "CourseGreen", "CoursePurple", "CourseOrange", "CourseTeal"]

objects = []
checkpoints = []     # names, in course order
_colour = [0]


def next_colour():
    _colour[0] = (_colour[0] + 1) % len(COLOURS)
    return COLOURS[_colour[0]]


def box(name, center, size, material=None, collider=True, children=None, rotation=None, extra=None):
    comps = []
    if collider:
        comps.append({"type": "BoxCollider", "size": size})
    comps.append({"type": "MeshFilter", "_primitive": "box", "_size": size})
    comps.append({"type": "MeshRenderer", "_materials": [material or next_colour()]})
    comps += extra or []
    o = {"name": name, "position": center, "components": comps}
    if collider:
        o["layer"] = LAND
    if rotation:
        o["rotation"] = rotation
    if children:
        o["children"] = children
    return o


def slab(name, z0, z1, x=0.0, width=6.0, top=TOP, material=None, **kw):
    """A platform whose top is at `top`, from z0 to z1."""
    return box(name, [x, top - 0.5, (z0 + z1) / 2], [width, 1, z1 - z0], material, **kw)


def checkpoint(z, finish=False, top=TOP):
    i = len(checkpoints)
    name = "CheckPoint%d" % i
    checkpoints.append(name)
    pad = {"name": "Pad", "position": [0, -PIVOT + 0.03, 0], "components": [
        {"type": "MeshFilter", "_primitive": "box", "_size": [5.6, 0.06, 1.6]},
        {"type": "MeshRenderer", "_materials": ["FinishPad" if finish else "CheckpointPad"]},
        {"type": "GPUInstancingEnabler"}]}
    posts = [{"name": "Post%d" % k, "position": [sx * 2.9, 1.1 - PIVOT, 0], "components": [
        {"type": "MeshFilter", "_primitive": "cylinder", "_size": [0.2, 2.2, 0.2], "_segments": 8},
        {"type": "MeshRenderer", "_materials": ["FinishPad" if finish else "CheckpointPad"]},
        {"type": "GPUInstancingEnabler"}]}
        for k, sx in enumerate((-1, 1))]
    objects.append({"name": name, "position": [0, top + PIVOT, z], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [6, 3, 1.6]},
        {"type": "CheckPoint", "IsFinish": finish, "_checkPointIndex": i,
         "_checkPointButton": "Canvas/CheckPointMenu/Button%d" % i,
         "_checkPointAvalable": "Canvas/CheckPointMenu/Button%d/On" % i,
         "_checkPointNotAvalable": "Canvas/CheckPointMenu/Button%d/Off" % i}],
        "children": [pad] + posts})


# --- the course ---------------------------------------------------------------------------
z = 0.0
objects.append(slab("Start", -8, 6, width=10, material="CourseGreen"))
checkpoint(0)
# Wanderers float over the start (they keep the level's player height, around the origin).
for k in range(3):
    objects.append({"name": "Wanderer%d" % k, "position": [0, TOP + 5, 0], "components": [
        {"type": "MeshFilter", "_primitive": "sphere", "_size": [1.2, 1.2, 1.2], "_segments": 14},
        {"type": "MeshRenderer", "_materials": [COLOURS[k]]},
        {"type": "SimpleRandomMove", "_speed": 0.6}]})

# 1. Gaps: platforms with jumps of 2 to 3.5 units.
z = 6.0
for k, gap in enumerate([2.0, 2.5, 3.0, 3.5]):
    z += gap
    objects.append(slab("Gap%d" % k, z, z + 5))
    z += 5
z += 2.5
objects.append(slab("CP1Platform", z, z + 8, material="CourseGreen"))
checkpoint(z + 4)
z += 8

# 2. Steps and ledges: low steps walked up, higher ledges jumped.
for k, (dz, rise) in enumerate([(4, 0.3), (4, 0.6), (4, 1.2), (5, 1.8), (5, 0.0)]):
    top = TOP + rise
    objects.append(slab("Step%d" % k, z, z + dz, top=top))
    z += dz
objects.append(slab("CP2Platform", z, z + 8, material="CourseGreen"))
checkpoint(z + 4)
z += 8

# 3. Bouncer: a pad throws the character up onto a high platform.
objects.append(slab("BouncerRun", z, z + 6))
pad_z = z + 4
objects.append({"name": "Bouncer", "position": [0, TOP + 0.15, pad_z], "components": [
    {"type": "MeshFilter", "_primitive": "cylinder", "_size": [3, 0.3, 3], "_segments": 20},
    {"type": "MeshRenderer", "_materials": ["Bouncer"]},
    {"type": "BoxCollider", "isTrigger": True, "size": [3, 1.2, 3], "center": [0, 0.6, 0]},
    {"type": "BriskoBouncer", "_jumpHeight": 10, "_jumper": "bounce", "_soundTemplate": "BounceSound"}]})
z += 6
HIGH = TOP + 5
objects.append(slab("HighDeck", z + 2, z + 26, width=8, top=HIGH))
z += 26
objects.append(slab("CP3Platform", z, z + 8, top=HIGH, material="CourseGreen"))
checkpoint(z + 4, top=HIGH)
z += 8

# 4. Crumbling platforms: each goes three seconds after it is stepped on.
for k in range(6):
    name = "Crumble%d" % k
    zone = {"name": "Zone", "position": [0, 0.9, 0], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [3.6, 0.8, 3.6]},
        {"type": "PlatformDestroyer", "_platform": name, "_timeToDestroy": 3}]}
    objects.append(slab(name, z + 1, z + 5, width=4, top=HIGH, material="Crumble", children=[zone]))
    z += 5
z += 1
# Under the crumbling row a lower walkway, so the section stays passable once they are gone.
crumble_start = z - 6 * 5 - 1
objects.append(slab("CrumbleWalkway", crumble_start, z - 3, width=4, top=HIGH - 3, material="Stone"))
objects.append(slab("CrumbleStepUp", z - 3, z, width=4, top=HIGH - 1.5, material="Stone"))
objects.append(slab("CP4Platform", z, z + 8, top=HIGH, material="CourseGreen"))
checkpoint(z + 4, top=HIGH)
z += 8

# 5. Carrier: a platform that travels across a long gap and takes the character along.
# The carrier rests flush with each platform, so the character steps on and off.
near, far = z + 2.3, z + 23.3
carrier_zone = {"name": "Ride", "position": [0, 1.0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": True, "size": [3.8, 1.4, 3.8]},
    {"type": "Transport", "_parent": "Carrier"}]}
objects.append({"name": "CarrierStart", "position": [0, HIGH - 0.5, near]})
objects.append({"name": "CarrierEnd", "position": [0, HIGH - 0.5, far]})
objects.append(box("Carrier", [0, HIGH - 0.5, near], [4, 1, 4], "Carrier", children=[carrier_zone],
                   extra=[{"type": "TransportPlatform", "_p0": "CarrierStart", "_p1": "CarrierEnd",
                           "_time": 4, "_timePause": 1.5}]))
z = far + 2.3
objects.append(slab("CP5Platform", z, z + 8, top=HIGH, material="CourseGreen"))
checkpoint(z + 4, top=HIGH)
z += 8

# 6. Swinging platforms: decks that tilt from side to side; riders move with them.
for k in range(3):
    name = "Swing%d" % k
    ride = {"name": "Ride", "position": [0, 1.0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [4.6, 1.4, 5.6]},
        {"type": "Transport", "_parent": name}]}
    objects.append(box(name, [0, HIGH - 0.5, z + 3.5], [5, 1, 6], children=[ride],
                       extra=[{"type": "TransportRotate", "_angle0": [0, 0, -12], "_angle1": [0, 0, 12],
                               "_time": 2.5 + 0.5 * k, "_timePause": 0.5}]))
    z += 7
z += 0.5
objects.append(slab("CP6Platform", z, z + 8, top=HIGH, material="CourseGreen"))
checkpoint(z + 4, top=HIGH)
z += 8

# 7. Turntables: decks that turn round their centre.
for k in range(2):
    name = "Turntable%d" % k
    ride = {"name": "Ride", "position": [0, 1.0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [6.4, 1.4, 6.4]},
        {"type": "Transport", "_parent": name}]}
    objects.append(box(name, [0, HIGH - 0.5, z + 4], [7, 1, 7], children=[ride],
                       extra=[{"type": "TransportRotate", "_angle0": [0, 0, 0], "_angle1": [0, 360, 0],
                               "_time": 10, "_timePause": 0, "_needReturn": False}]))
    z += 8
z += 0.5
objects.append(slab("CP7Platform", z, z + 8, top=HIGH, material="CourseGreen"))
checkpoint(z + 4, top=HIGH)
z += 8

# 8. Stairs down with gaps, back to the path's height.
for k, drop in enumerate([1.0, 2.0, 3.0, 4.0, 5.0]):
    z += 2.0
    objects.append(slab("Down%d" % k, z, z + 4, top=HIGH - drop))
    z += 4
z += 2
objects.append(slab("CP8Platform", z, z + 8, material="CourseGreen"))
checkpoint(z + 4)
z += 8

# 9. Ferries: platforms that travel sideways across the path.
for k in range(2):
    name = "Ferry%d" % k
    left, right = "Ferry%dLeft" % k, "Ferry%dRight" % k
    objects.append({"name": left, "position": [-6, TOP - 0.5, z + 2.8]})
    objects.append({"name": right, "position": [6, TOP - 0.5, z + 2.8]})
    ride = {"name": "Ride", "position": [0, 1.0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": True, "size": [4.6, 1.4, 4.6]},
        {"type": "Transport", "_parent": name}]}
    objects.append(box(name, [0, TOP - 0.5, z + 2.8], [5, 1, 5], "Carrier", children=[ride],
                       extra=[{"type": "TransportPlatform", "_p0": left, "_p1": right,
                               "_time": 3 + k, "_timePause": 1}]))
    z += 5.6
    objects.append(slab("FerryDock%d" % k, z, z + 4, width=16))
    z += 4
objects.append(slab("CP9Platform", z, z + 8, material="CourseGreen"))
checkpoint(z + 4)
z += 8

# 10. A last run of gaps and bouncers to the finish.
for k in range(3):
    z += 2.5
    objects.append(slab("Final%d" % k, z, z + 5))
    z += 5
z += 2.5
objects.append(slab("FinishPlatform", z, z + 12, width=12, material="FinishPad"))
checkpoint(z + 6, finish=True)
course_end = z + 12

# --- kill volumes, scenery, managers --------------------------------------------------------
length = course_end + 30
objects.append({"name": "KillVolume", "position": [0, TOP - 12, length / 2 - 15], "components": [
    {"type": "BoxCollider", "isTrigger": True, "size": [140, 14, length + 40]},
    {"type": "DieCollider"}]})
objects.append({"name": "Sea", "layer": WATER, "position": [0, 2, length / 2 - 15], "components": [
    {"type": "BoxCollider", "size": [600, 0.2, length + 400], "center": [0, -0.1, 0]},
    {"type": "MeshFilter", "_primitive": "plane", "_size": [600, 1, length + 400], "_segments": 4},
    {"type": "MeshRenderer", "_materials": ["Water"]}]})
objects.append({"name": "Sun", "position": [0, 60, 0], "rotation": [50, 30, 0], "components": [
    {"type": "Light", "color": "#FFF4E0", "intensity": 0.9}]})
objects.append({"name": "Look", "components": [{"type": "RenderSettings", "ambientLight": [0.45, 0.48, 0.55],
                "fog": True, "fogColor": "#9CCCF0", "fogStartDistance": 60, "fogEndDistance": 260}]})
objects.append({"name": "Main Camera", "tag": "MainCamera", "position": [0, TOP + 4, -8], "components": [
    {"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 600, "backgroundColor": "#9CCCF0"},
    {"type": "CameraBrain", "defaultBlend": 0.3}]})
objects.append({"name": "Managers", "components": [
    {"type": "PlayerSave", "_timeOut": 1.0},
    {"type": "CoinManager"},
    {"type": "LevelConfig", "START_PLAYER_YPOS": TOP + 5},
    {"type": "CheckPointManager", "_checkPoints": checkpoints, "_winScreen": "Canvas/WinScreen",
     "_progressEmpty": "Canvas/Progress/Empty", "_progressCur": "Canvas/Progress/Current",
     "_progressCheckPoints": "Canvas/Progress/CheckPoints", "_text": "Canvas/WinScreen/Score",
     "_newcheckpointText": "Canvas/NewCheckPoint", "_duration": 1.5},
    {"type": "LifeManager", "_lifeGOs": ["Canvas/Lives/Heart0", "Canvas/Lives/Heart1", "Canvas/Lives/Heart2"],
     "_dieStreen": "Canvas/DieScreen", "_respButton": "Canvas/DieScreen/Heart",
     "_reloadButton": "Canvas/DieScreen/StartOver"}]})
# The settings screen (Escape): sound, controls, language and the portal link. Its root
# also carries the localization, the volumes and the sensitivity manager.
objects.append({"template": "SettingsScreen", "name": "SettingsScreen", "overrides": [
    {"path": ".", "type": "AudioManager", "_music": "Music"}]})
# The music loop; the music volume of the settings plays it at half that volume.
objects.append({"name": "Music", "components": [{"type": "AudioSource", "clip": "music", "loop": True,
                                                 "playOnAwake": True, "volume": 0.5}]})
# The ad scheduler: rewarded advertisements pay the wallet and bring a dead player back.
# Every four minutes the countdown announces an advertisement.
objects.append({"template": "Ads", "name": "Ads", "overrides": [{"path": ".", "type": "AdsManager", "_timeFullScreen": 240,
                                                                 "OnReward": [
    {"target": "Managers", "component": "CoinManager", "method": "Rewarded", "dynamic": True},
    {"target": "Managers", "component": "LifeManager", "method": "OnRewarded", "dynamic": True},
    {"target": "ShopCanvas/Offer", "component": "FreeSkinPesel", "method": "OnReward", "dynamic": True},
    {"target": "Ads", "component": "AdsManager", "method": "GetReward"}]}]})
objects.append({"template": "Player", "name": "Player", "position": [0, TOP + PIVOT, -3],
                "overrides": [{"path": "Model", "type": "BlockCharacterLook", "applyOnAwake": True, "set": 0,
                               "hairStyle": 2, "face": 0, "bodyColor": "#F2C9A0", "tshirtColor": "#E83F6F",
                               "pantsColor": "#2E4A7A", "shoesColor": "#202020", "hairColor": "#3A2410"}]})
# Touch play: the scheme switcher shows the on-screen controls when a finger is used; the
# touch canvas keeps the player on the touch scheme while it is up.
def scheme_switcher():
    return {"name": "InputSchemeSwitcher", "components": [{"type": "InputSchemeSwitcher",
            "_mobileInputCanvas": "MobileInput", "_setting": "SettingsScreen/Screen", "_ocean": "Sea",
            "_oceanMTLPC": "Water", "_oceanMTLM": "WaterMobile"}]}


objects.append(scheme_switcher())
objects.append({"template": "MobileInput", "name": "MobileInput", "overrides": [
    {"path": "KeepScheme", "type": "MobileDisableAutoSwitchControls", "playerInput": "Player"}]})
objects.append({"name": "PlayerSetup", "components": [{"type": "PlayerConfigger", "_controller": "Player",
    "TPSTemplate": "CameraTPS", "FPSTemplate": "CameraFPS",
    "_cameraCenterTPS": "Player/CameraCenterTPS", "_cameraCenterFPS": "Player/CameraCenterFPS",
    "_cameraView": "Player/Heading", "_inputs": "Player"}]})


# --- heads-up display ---------------------------------------------------------------------
def rect(anchor, pos, size, pivot=None):
    return {"type": "RectTransform", "anchorMin": anchor, "anchorMax": anchor, "pivot": pivot or anchor,
            "anchoredPosition": pos, "sizeDelta": size}


def stretch(inset=0):
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [-inset, -inset]}


def label(name, text, size, rt, colour="#FFFFFF", align="MiddleCenter", key=None, raycast=True):
    comps = [rt, {"type": "Text", "text": text, "fontSize": size, "alignment": align, "color": colour}]
    if not raycast:
        comps[1]["raycastTarget"] = False
    if key:
        comps.append({"type": "TextLocalizer", "_key": key})
    return {"name": name, "components": comps}


def image(name, rt, colour=None, sprite=None, filled=False, fill=1.0, children=None, from_right=False):
    img = {"type": "Image"}
    if colour:
        img["color"] = colour
    if sprite:
        img["sprite"] = sprite
    if filled:
        img["imageType"] = "Filled"
        img["fillAmount"] = fill
        if from_right:
            img["fillOrigin"] = "Right"
    o = {"name": name, "components": [rt, img]}
    if children:
        o["children"] = children
    return o


def button(name, text, rt, calls, colour="#2E3A4ACC", size=34, children=None, key=None):
    return {"name": name, "components": [rt, {"type": "Image", "color": colour},
                                         {"type": "Button", "onClick": calls}],
            "children": [label("Label", text, size, stretch(), key=key)] + (children or [])}


def call(target, component, method, arg=None):
    c = {"target": target, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


menu = []
for i in range(len(checkpoints)):
    marker_on = image("On", rect([1, 0.5], [-8, 0], [18, 18], [1, 0.5]), "#50E070")
    marker_off = image("Off", rect([1, 0.5], [-8, 0], [18, 18], [1, 0.5]), "#606060")
    marker_off["active"] = False
    text = "Start" if i == 0 else str(i)
    menu.append(button("Button%d" % i, text, rect([0, 1], [0, -52 - 52 * i], [200, 46], [0, 1]),
                       [call("Managers", "CheckPointManager", "SelectCheckPoint", i)], size=28,
                       children=[marker_on, marker_off], key="tostart" if i == 0 else None))
menu.insert(0, label("Title", "Checkpoints", 30, rect([0, 1], [0, -4], [260, 44], [0, 1]), align="MiddleLeft",
                     key="checkpoints"))

canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}], "children": [
    image("Coins", rect([1, 1], [-40, -30], [300, 80]), [0, 0, 0, 0.35], children=[
        image("Icon", rect([0, 0.5], [10, 0], [64, 64]), sprite="coin"),
        label("Balance", "0", 48, {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
              "pivot": [0.5, 0.5], "anchoredPosition": [40, 0], "sizeDelta": [-90, 0]}, "#FFE070", "MiddleLeft"),
        label("Change", "", 40, rect([0.5, 0], [0, -40], [200, 50], [0.5, 1]), "#FFE070")]),
    {"name": "Lives", "components": [rect([1, 1], [-40, -120], [230, 70])], "children": [
        image("Heart%d" % k, rect([0, 0.5], [76 * k, 0], [64, 64], [0, 0.5]), sprite="heart") for k in range(3)]},
    {"name": "Progress", "components": [rect([0.5, 1], [0, -30], [900, 36], [0.5, 1])], "children": [
        # The grey track is what is left: it shrinks from the left as the fill grows.
        image("Empty", stretch(), [0, 0, 0, 0.35], filled=True, fill=1.0, from_right=True),
        image("CheckPoints", stretch(8), "#40D0FF88", filled=True, fill=0.0),
        image("Current", stretch(16), "#50E070", filled=True, fill=0.0)]},
    # The controls, shown for a few seconds the first time the course is played.
    {"name": "ControlsHint", "components": [rect([0.5, 0], [0, 40], [720, 290], [0.5, 0]),
                                            {"type": "Image", "color": [0, 0, 0, 0.55], "raycastTarget": False},
                                            {"type": "ControlsHint", "_seconds": 10.0}],
     "children": [label("Text", "", 32, stretch(40), key="controls", raycast=False)]},
    label("NewCheckPoint", "<b>New checkpoint!</b>", 56, rect([0.5, 0.5], [0, 220], [1200, 90]), "#FFE070",
          key="newcheckpoint"),
    {"name": "CheckPointMenu", "components": [rect([0, 1], [30, -30], [200, 52 * len(checkpoints) + 60], [0, 1])],
     "children": menu},
    {"name": "DieScreen", "active": False, "components": [stretch(), {"type": "Image", "color": [0.35, 0, 0, 0.55]}],
     "children": [
         label("Title", "<b>You fell!</b>", 90, rect([0.5, 0.5], [0, 180], [1000, 120]), key="die"),
         button("Heart", "Spend a heart", rect([0.5, 0.5], [0, 40], [700, 90]),
                [call("Managers", "LifeManager", "MinusLife")], "#C03040EE", 40, key="adslife"),
         button("WatchAd", "Watch an ad", rect([0.5, 0.5], [0, -70], [700, 90]),
                [call("Managers", "LifeManager", "ShowRewardForLife"),
                 call("Ads", "YandexAdsRewardedAd", "RequestRewardedAd", "life")], "#D08020EE", 40, key="adsdie"),
         button("StartOver", "Start over", rect([0.5, 0.5], [0, -180], [700, 90]),
                [call("Managers", "LifeManager", "Restart")], "#2E3A4AEE", 40, key="adsretry")]},
    {"name": "WinScreen", "active": False, "components": [stretch(), {"type": "Image", "color": [0, 0.2, 0.1, 0.55]}],
     "children": [
         label("Title", "<b>You win!</b>", 96, rect([0.5, 0.5], [0, 220], [1000, 130]), "#FFE070", key="win"),
         label("ScoreLabel", "Score", 44, rect([0.5, 0.5], [0, 110], [600, 60]), key="winscore"),
         label("Score", "0", 80, rect([0.5, 0.5], [0, 30], [600, 100]), "#FFFFFF"),
         label("Better", "", 34, rect([0.5, 0.5], [0, -50], [1400, 60]), key="winsbet"),
         button("ToStart", "Play again", rect([0.5, 0.5], [0, -150], [420, 90]),
                [call("Managers", "LifeManager", "Restart"), call("Managers", "CheckPointManager", "CloseWinScreen")],
                "#2E7A4AEE", 40, key="tostart")]},
]}
# The coin offer: a button beside the skins button opens it; it shows the cool-down timer
# after a coin reward instead of its button. Its canvas sits above the settings screen, so
# the button works while the settings free the pointer.
offers = {"name": "OfferCanvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080],
                                                 "sortingOrder": 20}], "children": []}
offers["children"].append(button("MoreMoney", "More money", rect([1, 0], [-280, 10], [260, 64], [1, 0]),
                                 [call("OfferCanvas/CoinOffer", "Stateble", "MakeActive")], "#58C24A", 26, key="moremoney"))
offers["children"].append({"name": "CoinOffer", "components": [
    stretch(), {"type": "Image", "color": [0, 0, 0, 0.55]},
    {"type": "AdsButtonView", "Parent": "OfferCanvas/CoinOffer", "_timer": "OfferCanvas/CoinOffer/Timer",
     "_button": "OfferCanvas/CoinOffer/Watch", "_textTime": "OfferCanvas/CoinOffer/Timer/Text"},
    {"type": "Stateble", "_screen": "OfferCanvas/CoinOffer"}], "children": [
    label("Title", "Get 50 coins after watching ads", 48, rect([0.5, 0.5], [0, 140], [1400, 80]), key="your50"),
    button("Watch", "Ads", rect([0.5, 0.5], [0, 20], [520, 90]),
           [call("Managers", "CoinManager", "ShowRewardForMoney"), call("OfferCanvas/CoinOffer", "Stateble", "MakePassive")],
           "#58C24AEE", 40, key="ads"),
    image("Timer", rect([0.5, 0.5], [0, 20], [520, 90]), [0.2, 0.2, 0.2, 0.8], children=[
        label("Text", "00/60", 48, stretch(), "#FFE070")]),
    button("Close", "Close", rect([0.5, 0.5], [0, -100], [360, 80]),
           [call("OfferCanvas/CoinOffer", "Stateble", "MakePassive")], "#2E3A4AEE", 34, key="close")]})
offers["children"][-1]["active"] = False
objects.append(canvas)
objects.append(offers)
objects.append({"name": "BalanceView", "components": [{"type": "MoneyView", "_text": "Canvas/Coins/Balance",
    "_textChanged": "Canvas/Coins/Change", "_changed": "Canvas/Coins/Change", "_start": [0, -40], "_end": [0, -110],
    "_duration": 1.0}]})

# The appearance shop: the played character wears the saved look; the skins button opens
# the panel (from the settings screen, where the pointer is free).
objects.extend(shop.shop_objects("Player/Model", preview=False, wallet="Managers"))

with open(OUT, "w") as f:
    json.dump({"objects": objects}, f, indent=1)
    f.write("\n")
print("wrote %s: %d checkpoints, course %.0f units long" % (os.path.relpath(OUT, ROOT), len(checkpoints), course_end))


# --- the online course ---------------------------------------------------------------------
# The same course without a player of its own: the server spawns one per client at the start
# positions. Moving platforms run on the server and reach the clients as networked objects;
# the heads-up display, the menus and the save store are client-only (a dedicated server
# destroys them, a client switches them on).
def network_scene():
    import copy
    scene = copy.deepcopy(objects)
    scene_id = [0]

    def identity():
        scene_id[0] += 1
        return {"type": "NetworkIdentity", "sceneId": scene_id[0]}

    def walk(o):
        kinds = [c["type"] for c in o.get("components", [])]
        if "TransportPlatform" in kinds or "TransportRotate" in kinds:
            o["components"] = [identity()] + o["components"] + [{"type": "NetworkTransformReliableFixed",
                                                                "compressRotation": True}]
        for ch in o.get("children", []):
            walk(ch)

    # The local player's look comes from its own networked copy: the catalogue dresses no
    # scene character here.
    scene = [o for o in scene if o["name"] not in ("Player", "PlayerSetup", "HairModels", "InputSchemeSwitcher",
                                                   "MobileInput")]
    for o in scene:
        walk(o)
        for c in o.get("components", []):
            if c["type"] == "SkinManager":
                for k in [k for k, v in c.items() if isinstance(v, list) and any(
                        isinstance(x, str) and x.startswith("Player/") for x in v)]:
                    c[k] = []
    for o in scene:
        if o["name"] == "Managers":
            o["components"].append({"type": "PlayerNameToPref", "inputField": "NameCanvas/NamePanel/Field",
                                    "_names": name_panel.NAMES})
        if o["name"] == "Canvas":
            # Under the progress bar: the bottom left is the chat's.
            o["children"].append({"name": "Online", "components": [rect([0.5, 1], [-200, -72], [380, 56], [0.5, 1]),
                                  {"type": "Image", "color": [0, 0, 0, 0.35]}], "children": [
                label("Caption", "Players online:", 30, rect([0, 0.5], [14, 0], [300, 56], [0, 0.5]),
                      align="MiddleLeft", key="playersonline"),
                label("Count", "0", 40, rect([1, 0.5], [-14, 0], [100, 56], [1, 0.5]), "#FFE070", "MiddleRight")]})
            o["children"].append(button("Leave", "Leave game", rect([0.5, 1], [200, -72], [380, 56], [0.5, 1]),
                                        [call("OnlineView", "LeaveButtonControl", "LeaveStage")], size=30,
                                        key="leavegame"))
    # The name panel beside the settings screen (a strip under its panel), shown while that
    # is up; its canvas is above the settings screen's, so the field takes clicks.
    panel = name_panel.name_panel(rect([0.5, 0.5], [0, -442], [900, 96]), "Managers", False, row=True)
    panel["active"] = False
    scene.append({"name": "NameCanvas", "components": [
        {"type": "Canvas", "referenceResolution": [1920, 1080], "sortingOrder": 25},
        {"type": "ShownWithSettings", "_target": "NameCanvas/NamePanel"}], "children": [panel]})
    # The reference clock of the players' animators: the server announces a beat and every
    # client replays each character's current state from it.
    scene.append({"name": "AnimationSync", "components": [identity(), {"type": "EtalonAnimationSync"},
                                                          {"type": "EtalonBeat", "_period": 2.4, "_value": 0.0}]})
    scene.append({"name": "OnlineView", "components": [
        {"type": "OnlinePlayersView", "count_text": "Canvas/Online/Count"},
        {"type": "LeaveButtonControl", "_leaveOrLoad": True}]})
    client_only = [n for n in ("Managers", "SettingsScreen", "Ads", "Canvas", "BalanceView", "OnlineView", "Skins",
                               "ShopCanvas", "NameCanvas") if any(o["name"] == n for o in scene)]
    for o in scene:
        if o["name"] in client_only:
            o["active"] = False
    for name in client_only:
        scene.append({"name": "ClientOnly" + name, "components": [
            identity(), {"type": "ClientConfiguration", "clientTarget": name}]})
    scene.append(scheme_switcher())
    scene.append({"template": "MobileInput", "name": "MobileInput"})
    scene.append({"name": "Chat", "components": [identity(), {"type": "Chat"}]})
    # The chat panel is client-only; the word filter reads its lists on every side.
    scene.append({"template": "ChatPanel", "name": "ChatPanel", "active": False})
    scene.append({"name": "ClientOnlyChatPanel", "components": [
        identity(), {"type": "ClientConfiguration", "clientTarget": "ChatPanel"}]})
    scene.append({"name": "WordFilter", "components": [
        {"type": "CensoredList", "locale": "ru", "listFiles": ["filters/ru.json", "filters/en.json"]}]})
    for k, x in enumerate((0, -1.5, 1.5, -3, 3, -0.75, 0.75, -2.25)):
        scene.append({"name": "Start%d" % k, "position": [x, TOP + PIVOT + 0.1, -3 - (k // 4) * 1.5],
                      "components": [{"type": "NetworkStartPosition", "order": k}]})
    return scene


with open(OUT_NETWORK, "w") as f:
    json.dump({"objects": network_scene()}, f, indent=1)
    f.write("\n")
print("wrote %s" % os.path.relpath(OUT_NETWORK, ROOT))


# --- the networked player template -----------------------------------------------------------
# The offline player with its character components off (the local player's set-up turns them
# on), the networked player on top, its appearance applied from the synchronised record, and a
# name label over the head.
def network_player():
    import copy
    TEMPLATES = os.path.join(ROOT, "assets", "templates")
    with open(os.path.join(TEMPLATES, "Player.json")) as f:
        t = json.load(f)
    t["name"] = "NetworkPlayer"
    comps = t["components"]
    for c in comps:
        if c["type"] in ("CharacterController", "GroundCheck", "RobloxController", "AnimatorController", "PlayerInput"):
            c["enabled"] = False
        if c["type"] == "RobloxController":
            c.setdefault("OnDie", []).append({"target": ".", "component": "PlayerNetworkResolver", "method": "OnDied",
                                              "dynamic": True})
        if c["type"] == "PlayerInput":
            for ae in c.get("actionEvents", []):
                if ae["action"] == "Move" or ae["action"].endswith("/Move"):
                    ae["calls"].append({"target": ".", "component": "PlayerNetworkResolver", "method": "OnMove",
                                        "dynamic": True})
    for ch in t["children"]:
        if ch["name"] == "Heading":
            for c in ch["components"]:
                if c["type"] == "CameraView":
                    c["enabled"] = False
    # The model's parts, as the offline catalogue names them.
    skins = next(c for o in objects for c in o.get("components", []) if c["type"] == "SkinManager")
    def local(paths):
        return [p[len("Player/"):] for p in paths if p.startswith("Player/")]
    hair_styles = [o for o in objects if o["name"] == "HairModels"]
    with open(os.path.join(TEMPLATES, "BlockCharacter.json")) as f:
        character = json.load(f)

    def renderers(path):
        # Every renderer of the object at path (under the character's "Model") and below it,
        # so no part of a style keeps the library's shared material.
        node = character  # the instance named "Model"
        for part in path.split("/")[1:]:
            node = next(c for c in node.get("children", []) if c.get("name") == part)
        out = []

        def walk(n, at):
            if any(c["type"] == "MeshRenderer" for c in n.get("components", [])):
                out.append(at)
            for c in n.get("children", []):
                walk(c, at + "/" + c["name"])
        walk(node, path)
        return out
    hairs = []
    for i in range(8):
        style = "Model/Model/Head/Hair/Style%d" % i
        hairs.append({"hairs": [style], "hairRenderers": renderers(style) if i != 7 else [], "hairIndexes": [0],
                      "materialReference": "DogHat" if i == 4 else "Hair"})
    if hair_styles:
        for i, h in enumerate(hair_styles[0].get("children", [])[:8]):
            paths = local(h["components"][0].get("_hairs", []))
            if paths:
                hairs[i]["hairs"] = paths
                hairs[i]["hairRenderers"] = [r for p in paths for r in renderers(p)] if i != 7 else []
    # The female set's ponytail carries the hair colour whatever the style: an entry with no
    # style objects of its own, after the eight styles.
    hairs.append({"hairs": [], "hairRenderers": ["Model/Model/Head/Female/Ponytail"], "hairIndexes": [0],
                  "materialReference": "HairFemale"})
    # The model is the block character itself, with the reference clock's listener beside
    # its animator (a template instance cannot take a component of its own).
    for k, ch in enumerate(t["children"]):
        if ch.get("template") == "BlockCharacter":
            model = copy.deepcopy(character)
            model["name"] = ch.get("name", "Model")
            if "position" in ch:
                model["position"] = ch["position"]
            model["components"].append({"type": "AnimatorPlaySync"})
            t["children"][k] = model
    comps.insert(0, {"type": "NetworkIdentity"})
    comps.append({"type": "ModelSkiinManager", "_males": local(skins.get("_males", [])),
                  "_females": local(skins.get("_females", [])), "_pomni": local(skins.get("_pomni", [])),
                  "_bodysMale": local(skins.get("_bodysMale", [])), "_bodysFemale": local(skins.get("_bodysFemale", [])),
                  "_hairInfos": hairs})
    comps.append({"type": "PlayerNetworkResolver", "syncInterval": 0.05,
                  "_modelSkinManager": ".", "_characterController": ".", "_robloxController": ".", "_groundCheck": ".",
                  "_animatorController": ".", "TPSTemplate": "CameraTPS", "FPSTemplate": "CameraFPS",
                  "_cameraCenterTPS": "CameraCenterTPS", "_cameraCenterFPS": "CameraCenterFPS", "_cameraView": "Heading",
                  "_inputs": ".", "PCLook": "Player/Look", "MobileLook": "PlayerMobile/Look", "_modelDirection": "Direction",
                  "_playerSounds": ".", "nameField": "NameLabel"})
    comps.append({"type": "NetworkTransformReliableFixed", "syncDirectionClientToServer": True,
                  "compressRotation": True})
    comps.append({"type": "PlayerBehaviour"})
    fill = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}
    t["children"].append({"name": "NameLabel", "position": [0, 1.35, 0], "components": [
        # Sized for the bubble's 150-pixel text: a name is drawn at the same size.
        {"type": "Canvas", "worldSpace": True, "worldUnitsPerPixel": 0.0016, "referenceResolution": [1500, 262],
         "sortingOrder": -10},
        {"type": "ChatOnHead", "nameField": "NameLabel/Name", "_root": "NameLabel/Name",
         "_messageIMG": "NameLabel/Bubble"}], "children": [
        # Dark under the white text while a message shows.
        {"name": "Bubble", "components": [copy.deepcopy(fill), {"type": "Image", "color": [0.08, 0.08, 0.1, 0.0]}]},
        {"name": "Name", "components": [copy.deepcopy(fill), {"type": "Text", "text": "", "fontSize": 150,
                                        "alignment": "MiddleCenter", "color": "#FFFFFF", "bold": True,
                                        "richText": False}]}]})
    out = os.path.join(TEMPLATES, "NetworkPlayer.json")
    with open(out, "w") as f:
        json.dump(t, f, indent=1)
        f.write("\n")
    print("wrote %s" % os.path.relpath(out, ROOT))


network_player()
