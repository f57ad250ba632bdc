#!/usr/bin/env python3
"""Writes assets/scenes/sea.json (the playable sea level) and its templates and materials."""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
A = os.path.join(ROOT, "assets")


def write(path, data):
    with open(os.path.join(A, path), "w") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


def obj(name, pos=None, rot=None, comps=None, children=None, tag=None, active=None, scale=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = pos
    if rot is not None:
        o["rotation"] = rot
    if scale is not None:
        o["scale"] = scale
    o["components"] = comps or []
    if children:
        o["children"] = children
    return o


def mesh(prim, size, mat, center=None):
    f = {"type": "MeshFilter", "_primitive": prim, "_size": size}
    if center:
        f["_center"] = center
    return [f, {"type": "MeshRenderer", "_materials": [mat]}]


def box(name, pos, size, mat, collider=True, rot=None, tag=None, extra=None):
    comps = mesh("box", size, mat)
    if collider:
        comps.append({"type": "BoxCollider", "size": size})
    comps += extra or []
    return obj(name, pos, rot, comps, tag=tag)


def rect(amin, amax, pivot, pos, size):
    return {"type": "RectTransform", "anchorMin": amin, "anchorMax": amax, "pivot": pivot,
            "anchoredPosition": pos, "sizeDelta": size}


def call(target, comp, method, dynamic=True):
    return {"target": target, "component": comp, "method": method, "dynamic": dynamic}


# --- materials -------------------------------------------------------------------------
WAVES = [
    {"direction": [1, 0.3], "steepness": 0.3, "wavelength": 30, "speed": 4},
    {"direction": [0.2, 1], "steepness": 0.25, "wavelength": 14, "speed": 2.5},
    {"direction": [-0.7, 0.7], "steepness": 0.15, "wavelength": 7, "speed": 1.5},
]
write("materials/SeaWater.json", {"shader": "Ocean", "colors": {"_Color": [0.12, 0.42, 0.62, 0.86]}})
write("materials/SeaWaterFar.json", {"shader": "Ocean", "colors": {"_Color": [0.1, 0.36, 0.55, 1.0]}})
write("materials/Underwater.json", {"shader": "Underwater", "colors": {"_Color": [0.05, 0.3, 0.42, 0.5]}})
write("materials/Sail.json", {"shader": "Lit", "colors": {"_Color": [0.95, 0.93, 0.86, 1]}})
write("materials/Iron.json", {"shader": "Lit", "colors": {"_Color": [0.18, 0.18, 0.2, 1]}})
write("materials/Sand.json", {"shader": "Lit", "colors": {"_Color": [0.86, 0.78, 0.55, 1]}})
write("materials/Flash.json", {"shader": "Unlit", "colors": {"_Color": [1.0, 0.62, 0.15, 1]}})
write("materials/Target.json", {"shader": "Lit", "colors": {"_Color": [0.92, 0.2, 0.18, 1]}})
write("materials/WindLine.json", {"shader": "Unlit", "colors": {"_Color": [1, 1, 1, 0.6]}})

# --- templates -------------------------------------------------------------------------
write("templates/SeaCannonball.json", obj("Cannonball", comps=mesh("sphere", [0.35, 0.35, 0.35], "Iron") + [
    {"type": "Bullet", "SetHitForce": True}]))
write("templates/SeaBullet.json", obj("Bullet", comps=mesh("sphere", [0.08, 0.08, 0.08], "Iron") + [
    {"type": "Bullet", "SetHitForce": True}]))
write("templates/SeaExplosion.json", obj("Explosion", comps=mesh("sphere", [1.6, 1.6, 1.6], "Flash") + [
    {"type": "ParticleSystem", "startLifetime": 0.6, "startSpeed": 7, "startSize": 0.35,
     "startColor": [1, 0.7, 0.2, 1], "endColor": [0.3, 0.3, 0.3, 0], "rateOverTime": 400,
     "gravityModifier": 0.5, "spreadAngle": 180, "maxParticles": 300, "playOnAwake": True},
    {"type": "DestroyByTime", "_time": 0.6}]))
write("templates/SeaDebris.json", obj("Debris", comps=[{"type": "DestroyByTime", "_time": 6}], children=[
    obj(f"Piece{i}", [dx, dy, 0], None, mesh("box", [0.7, 0.5, 0.7], "Target") + [
        {"type": "BoxCollider", "size": [0.7, 0.5, 0.7]}, {"type": "Rigidbody", "mass": 0.5, "drag": 1}])
    for i, (dx, dy) in enumerate([(-0.6, 0.3), (0.6, 0.5), (0, 1.0), (0.2, -0.2)])]))
write("templates/SeaWindLine.json", obj("WindLine", comps=[
    # Wide and bright enough to read against the sky some tens of units away.
    {"type": "LineRenderer", "_positions": [[0, 0, 0], [0, 0, 3], [0, 0.1, 6]], "useWorldSpace": False,
     "startWidth": 0.3, "endWidth": 0.12, "startColor": [1, 1, 1, 0.2], "endColor": [1, 1, 1, 0.95]},
    {"type": "WindFly"}]))

# --- the level -------------------------------------------------------------------------
objects = []
objects.append(obj("Main Camera", [20, 4, 12], None, [
    {"type": "Camera", "fieldOfView": 65, "nearClipPlane": 0.05, "farClipPlane": 700, "backgroundColor": "#A8D4F2"},
    {"type": "CameraBrain", "defaultBlend": 0.3}], tag="MainCamera"))
objects.append(obj("Sun", [0, 20, 0], [45, 200, 0], [{"type": "Light", "color": "#FFF2DC", "intensity": 0.95}]))
objects.append(obj("Look", comps=[{"type": "RenderSettings", "ambientLight": [0.45, 0.5, 0.56],
                                   "fogColor": [0.66, 0.83, 0.95], "fogStartDistance": 80, "fogEndDistance": 420}]))
objects.append(obj("Level", comps=[{"type": "SeaLevel"}, {"type": "WindGlobal"}]))
objects.append(obj("WorldValues", comps=[{"type": "WorldValues", "_playerObjectName": "Player",
                                          "_interactableObjectsTag": "Interactable", "_windMill": "Island/WindVane",
                                          "_windSpeed": 5}]))
objects.append(obj("WaveClock", comps=[{"type": "WaveTimeController", "_waveMtls": ["SeaWater", "SeaWaterFar"]}]))

# 256 tiles of 128 × 128, in the order of the tile grid.
tiles = []
for i in range(16):
    for j in range(16):
        tiles.append(obj(f"Tile{i * 16 + j}", [960 - 128 * j, 0, 128 * i - 960], None, [
            {"type": "MeshFilter"}, {"type": "MeshRenderer", "_materials": ["SeaWater"]},
            {"type": "OceanSurface", "_size": [128, 128], "_cells": 48}]))
objects.append(obj("Ocean", comps=[{"type": "Ocean", "_waveTimeController": "WaveClock", "_wavesOffcetY": 0,
                                    "_waveA": WAVES[0], "_waveB": WAVES[1], "_waveC": WAVES[2],
                                    "_playerPosition": "Player", "_cameraPosition": "Main Camera",
                                    "_oceanCells": [f"Tiles/Tile{k}" for k in range(256)],
                                    "_oceanCellsParent": "Tiles", "_oceanMTL": "SeaWater"}]))
objects.append(obj("Tiles", children=tiles))
# The open sea beyond the tile, a little lower so the two never fight.
objects.append(obj("FarSea", [0, 0, 0], None, [
    {"type": "MeshFilter"}, {"type": "MeshRenderer", "_materials": ["SeaWaterFar"]},
    {"type": "OceanSurface", "_size": [1600, 1600], "_cells": 96}]))
objects.append(obj("UnderWater", comps=[
    {"type": "MeshFilter"}, {"type": "MeshRenderer", "_materials": ["Underwater"]},
    {"type": "UnderWaterVolume", "_playerTransform": "Player", "_cameraTransform": "Main Camera",
     "_renderer": "UnderWater", "_meshFilter": "UnderWater", "_underWaterMTL": "Underwater"}]))
objects.append(box("Seabed", [0, -14, 0], [1600, 2, 1600], "Sand"))

# The island with its windmill; the vane shows the wind of the bullets and the wind lines.
objects.append(obj("Island", [75, 0, 20], None, [], children=[
    box("Ground", [0, -1, 0], [30, 5, 30], "Sand"),
    box("Tower", [4, 4.5, 6], [2.4, 6, 2.4], "Stone"),
    obj("Blades", [4, 7.5, 4.7], None, [{"type": "Windmill", "_rotationSpeed": 40}], children=[
        box("Blade1", [0, 0, 0], [0.5, 6, 0.2], "Wood", collider=False),
        box("Blade2", [0, 0, 0], [6, 0.5, 0.2], "Wood", collider=False)]),
    obj("WindVane", [-4, 3, -4], [0, 0, 0], mesh("box", [0.2, 0.2, 2], "CourseRed")),
    box("Palm", [-6, 3.5, 5], [0.6, 6, 0.6], "Wood"),
]))

# Floating targets: red boxes riding the water, broken by one hit.
for k, (x, z) in enumerate([(3, 21), (8, 34), (36, 40), (40, 4)]):
    objects.append(obj(f"Target{k + 1}", [x, 0.5, z], None, mesh("box", [3, 3, 3], "Target") + [
        {"type": "BoxCollider", "size": [3, 3, 3]},
        {"type": "Rigidbody", "mass": 2, "drag": 2, "angularDrag": 1},
        {"type": "Floater", "rigiBody": f"Target{k + 1}", "depthBeforeSubmerged": 1, "displacementAmount": 3},
        {"type": "ShotTarget", "hitsToBreak": 1, "debris": "SeaDebris"}]))

# The ship: "Ship" steers and sails (ShipMove) and lays the hull over four floats.
SHIP = [20, 0, 20]
anchors = [[4, 0, 4], [-4, 0, 4], [4, 0, -4], [-4, 0, -4]]
objects.append(obj("Ship", SHIP, None, [
    {"type": "ShipMove", "maxSpeed": 12, "wind": [0, 0, 0.8], "MaxAngle": 30, "MaxKeelRotation": [-40, 40],
     "MaxMastRotation": [-80, 80], "Sails": "ShipHull/Turn/Carkas/Mast", "Wind": "ShipHull/Turn/Carkas/Mast/Pennant",
     "Keel": "ShipHull/Turn/Carkas/Keel", "_shipCarkas": "ShipHull/Turn/Carkas"},
    {"type": "MainShipAnchor", "_anchorSpace": 4,
     "_anchor0": "Ship/Anchor0", "_anchor1": "Ship/Anchor1", "_anchor2": "Ship/Anchor2", "_anchor3": "Ship/Anchor3",
     "_floating0": "Float0", "_floating1": "Float1", "_floating2": "Float2", "_floating3": "Float3",
     "_shipAnchor": "ShipHull"}], children=[
    obj(f"Anchor{k}", a) for k, a in enumerate(anchors)] + [
    obj("WindLines", [0, 4, 0], None, [{"type": "WindParticles", "particleTemplate": "SeaWindLine",
                                        "StartOffsetRange": [8, 30], "MaxOnTimeParticles": 10,
                                        "RangeGenerateTime": [0.3, 1.2], "emitpause": 1}])]))
for k, a in enumerate(anchors):
    objects.append(obj(f"Float{k}", [SHIP[0] + a[0], 0, SHIP[2] + a[2]], None, [
        {"type": "FloatingObject", "_anchor": f"Ship/Anchor{k}", "_timeBetweenNewCall": 0.1}]))

LANG_ACT, LANG_REL = "sea_helm_take", "sea_helm_release"


def cannon(name, x, yaw):
    return obj(name, [x, 1.2, 1], [0, yaw, 0], [
        {"type": "BoxCollider", "size": [2.6, 2.4, 3.2], "center": [0, 0.9, -0.6], "isTrigger": True},
        {"type": "CannonControl", "_activationText": "sea_cannon_take", "_deactivationText": "sea_cannon_release",
         "_barrel": f"ShipHull/Turn/Carkas/{name}/Barrel", "VerticalAngles": [-10, 30], "HorisontalAngle": [-40, 40],
         "cannonball": "SeaCannonball", "GunForce": 60, "ExplosionTemplate": "SeaExplosion", "_speed": 2,
         "hollr_preparetime": 3, "hollr_force": 40,
         "Smoke": f"ShipHull/Turn/Carkas/{name}/Barrel/Smoke",
         "VirtualCamera": f"ShipHull/Turn/Carkas/{name}/Barrel/CannonCam",
         "PositionOnGrab": f"ShipHull/Turn/Carkas/{name}/Seat",
         "OnStateChange": [call("Canvas/Prompt", "SeaText", "Show")]}], children=[
        box("Carriage", [0, 0.25, 0], [1.2, 0.5, 1.6], "Wood", collider=False),
        obj("Barrel", [0, 0.75, 0], [8, 0, 0], [], children=[
            obj("Tube", [0, 0, 0.6], [90, 0, 0], mesh("cylinder", [0.45, 2.0, 0.45], "Iron")),
            obj("Smoke", [0, 0, 1.7], None, [{"type": "ParticleSystem", "startLifetime": 0.8, "startSpeed": 2.5,
                                              "startSize": 0.5, "startColor": [0.85, 0.85, 0.85, 0.8],
                                              "endColor": [0.6, 0.6, 0.6, 0], "rateOverTime": 0,
                                              "spreadAngle": 30, "maxParticles": 60, "playOnAwake": False}]),
            obj("CannonCam", [0, 1.0, -3.2], [8, 0, 0], [{"type": "VirtualCamera", "priority": 20}]),
        ]),
        obj("Seat", [0, 1.0, -1.6]),
    ])


carkas_children = [
    box("Hull", [0, 0.1, 0], [6.6, 1.8, 13], "Wood", collider=False),
    box("Deck", [0, 1.0, 0], [7, 0.4, 13.6], "Platform"),
    box("Bow", [0, 1.3, 7.2], [4, 0.8, 1.2], "Wood"),
    box("RailL", [-3.45, 1.5, 0], [0.15, 0.6, 13.6], "Wood", collider=False),
    box("RailR", [3.45, 1.5, 0], [0.15, 0.6, 13.6], "Wood", collider=False),
    obj("Keel", [0, -0.7, -6.2], None, mesh("box", [0.2, 1.2, 1.6], "Wood") + [{"type": "Keel"}]),
    obj("Mast", [0, 1.2, 1.5], [0, -80, 0], mesh("cylinder", [0.35, 9, 0.35], "Wood", center=[0, 4.5, 0]), children=[
        box("Yard", [0, 7.5, 0], [6, 0.2, 0.2], "Wood", collider=False),
        box("Sail", [0, 5, 0.15], [5.6, 4.6, 0.08], "Sail", collider=False),
        obj("Pennant", [0, 9.3, 0], None, mesh("box", [0.1, 0.3, 1.4], "CourseRed", center=[0, 0, 0.7])),
    ]),
    obj("DeckZone", [0, 2.6, 0], None, [{"type": "BoxCollider", "size": [7, 3, 13.6], "isTrigger": True},
                                        {"type": "Transport", "_parent": "ShipHull/Turn/Carkas"}]),
    obj("Helm", [0, 1.2, -4.6], None, [
        {"type": "BoxCollider", "size": [2.4, 2.4, 2.4], "center": [0, 1, 0], "isTrigger": True},
        {"type": "HelmInput"},
        {"type": "PlayerInput", "actions": "input/PlayControlsCustom.json", "defaultActionMap": "ShipControl",
         "actionEvents": [
             {"action": "ShipControl/StartStopControls", "calls": [call("ShipHull/Turn/Carkas/Helm", "ShipActivator", "OnActivateTriggerE")]},
             {"action": "ShipControl/Signal", "calls": [call("ShipHull/Turn/Carkas/Helm", "ShipActivator", "OnSignal")]},
             {"action": "ShipControl/Move", "calls": [call("ShipHull/Turn/Carkas/Helm", "ShipActivator", "WASDCALLED")]}]},
        {"type": "ShipActivator", "_activationText": LANG_ACT, "_deactivationText": LANG_REL,
         "helm": "ShipHull/Turn/Carkas/Helm/Wheel", "ship": "Ship",
         "OnStateChange": [call("Canvas/Prompt", "SeaText", "Show")]}], children=[
        box("Post", [0, 0.5, 0.3], [0.3, 1.0, 0.3], "Wood", collider=False),
        obj("Wheel", [0, 1.1, 0.15], None, [], children=[
            obj("Rim", [0, 0, 0], [90, 0, 0], mesh("cylinder", [1.1, 0.1, 1.1], "Wood")),
            box("Spoke1", [0, 0, -0.06], [1.3, 0.1, 0.1], "Stone", collider=False),
            box("Spoke2", [0, 0, -0.06], [0.1, 1.3, 0.1], "Stone", collider=False)]),
        obj("Compass", [0.8, 1.0, 0.3], None, mesh("box", [0.4, 0.05, 0.4], "CourseYellow") + [
            {"type": "Compass", "target": "Ship"}], children=[
            obj("Needle", [0, 0.05, 0.12], None, mesh("box", [0.05, 0.04, 0.25], "CourseRed"))]),
    ]),
    cannon("CannonL", -2.4, -90),
    cannon("CannonR", 2.4, 90),
    obj("Revolver", [1.6, 1.3, -1.2], [0, 30, 0], mesh("box", [0.18, 0.22, 0.7], "Iron") + [
        {"type": "BoxCollider", "size": [0.5, 0.3, 0.8]}, {"type": "GroundRevolver"},
        {"type": "GunPickup", "_handGun": "Player/Head/Hand",
         # The pick-up hint goes once the revolver is in hand.
         "OnPicked": [{"target": "Canvas/Hint", "component": "SeaText", "method": "Show", "arg": ""}]}],
        tag="Interactable"),
    obj("CutPlane", [0, 1.2, 0], None, [{"type": "PlaneDirection", "_material": "SeaWater"}]),
]
objects.append(obj("ShipHull", [SHIP[0], 0, SHIP[2]], [0, 180, 0], [], children=[
    obj("Turn", [0, 0, 0], [0, 180, 0], [], children=[obj("Carkas", [0, 0, 0], None, [], children=carkas_children)])]))

# The keys 1 and 2 fire the ship's two cannons straight away (a third key has no cannon).
objects.append(obj("ShipFire", comps=[{"type": "ShipFire", "Cannon1": "ShipHull/Turn/Carkas/CannonL",
                                       "Cannon2": "ShipHull/Turn/Carkas/CannonR"}]))

# A small sloop sailing by itself on the global wind.
objects.append(obj("Sloop", [-30, 0, 60], [0, 120, 0], [
    {"type": "Ship", "sailsController": "Sloop", "Keel": "Sloop/SloopKeel", "maxSpeed": 6},
    {"type": "Sails", "shipBody": "Sloop", "SailsList": [{"Name": "Main", "sailView": "SloopHull/SloopSail", "sailWeight": 1}]}],
    children=[obj("SloopKeel", [0, -1, -2])]))
objects.append(obj("SloopHull", [-30, 0, 60], [0, 120, 0], [{"type": "FloatingObject", "_anchor": "Sloop"}], children=[
    box("SloopBody", [0, 0.2, 0], [2.2, 1.0, 5], "CourseTeal", collider=False),
    obj("SloopSail", [0, 2.8, 0.3], None, mesh("box", [2.6, 3.2, 0.06], "Sail"))]))

# The first-person player on deck; the hand gun comes with the revolver.
objects.append(obj("Player", [SHIP[0] + 1, 3.4, SHIP[2] - 2], None, [
    {"type": "CharacterController", "height": 1.8, "radius": 0.35, "skinWidth": 0.05, "stepOffset": 0.35},
    {"type": "PlayerInput", "actions": "input/FirstPersonControls.json", "defaultActionMap": "FirstPerson",
     "actionEvents": [
         {"action": "FirstPerson/LookX", "calls": [call("Player", "PlayerController", "OnMouseLookX")]},
         {"action": "FirstPerson/LookY", "calls": [call("Player", "PlayerController", "OnMouseLookY")]},
         {"action": "FirstPerson/Movement", "calls": [call("Player", "PlayerController", "OnMovement")]},
         {"action": "FirstPerson/Jump", "calls": [call("Player", "PlayerController", "OnJump")]},
         {"action": "FirstPerson/Fire", "calls": [call("Player", "PlayerController", "OnFire")]},
         {"action": "FirstPerson/Reloading", "calls": [call("Player", "PlayerController", "OnReloading")]}]},
    {"type": "Walk", "_speed": 3.5, "_jumpCurve": [[0, 0], [0.5, 0.8], [1, 1]], "_duration": 0.6, "_jumpHeight": 1.2},
    {"type": "PlayerController", "_character": "Player", "_curMovement": "Player", "_movements": ["Player"],
     "_playerCamera": "Player/Head", "_curGun": "Player/Head/Hand", "_minMaxAngle": [-80, 80],
     "_mouseSensitivity": 100, "_interactableDistance": 2.5}], tag="Player", children=[
    obj("Head", [0, 0.7, 0], None, [{"type": "VirtualCamera", "priority": 10}], children=[
        obj("Hand", [0.25, -0.25, 0.45], None, mesh("box", [0.1, 0.16, 0.45], "Iron") + [
            {"type": "Gun", "_bullet": "SeaBullet",
             "_gunType": {"Name": "pistol1", "BulletSpeed": 120, "MagazineSize": [6], "BulletPerShoot": 1,
                          "FireRate": 3, "ReloadingTime": 1.2}}], active=False)])]))

objects.append(obj("Canvas", comps=[{"type": "Canvas", "referenceResolution": [1920, 1080]}], children=[
    obj("Prompt", comps=[rect([0.5, 0], [0.5, 0], [0.5, 0], [0, 140], [1500, 90]),
                         {"type": "Text", "text": "", "fontSize": 46, "alignment": "MiddleCenter", "color": "#FFFFFF"},
                         {"type": "SeaText"}]),
    obj("Cross", comps=[rect([0.5, 0.5], [0.5, 0.5], [0.5, 0.5], [0, 0], [60, 60]),
                        {"type": "Text", "text": "+", "fontSize": 48, "alignment": "MiddleCenter", "color": "#FFFFFF"}]),
    obj("Hint", comps=[rect([0, 1], [0, 1], [0, 1], [40, -30], [1200, 60]),
                       {"type": "Text", "text": "", "fontSize": 30, "alignment": "MiddleLeft", "color": "#FFFFFF"},
                       {"type": "SeaText", "_key": "sea_revolver"}]),
]))

write("scenes/sea.json", {"objects": objects})

write("input/FirstPersonControls.json", {
    "name": "FirstPersonControls",
    "maps": [{
        "name": "FirstPerson",
        "actions": [
            {"name": "LookX", "type": "Value", "expectedControlType": "Axis"},
            {"name": "LookY", "type": "Value", "expectedControlType": "Axis"},
            {"name": "Movement", "type": "Value", "expectedControlType": "Vector2", "initialStateCheck": True},
            {"name": "Jump", "type": "Button"},
            {"name": "Fire", "type": "Button"},
            {"name": "Reloading", "type": "Button"}],
        "bindings": [
            {"path": "<Pointer>/delta/x", "processors": "Scale(factor=0.1)", "action": "LookX"},
            {"path": "<Pointer>/delta/y", "processors": "Scale(factor=0.1)", "action": "LookY"},
            {"path": "<Gamepad>/rightStick/x", "action": "LookX"},
            {"path": "<Gamepad>/rightStick/y", "action": "LookY"},
            {"name": "WASD", "path": "2DVector(mode=1)", "action": "Movement", "isComposite": True},
            {"name": "up", "path": "<Keyboard>/w", "action": "Movement", "isPartOfComposite": True},
            {"name": "down", "path": "<Keyboard>/s", "action": "Movement", "isPartOfComposite": True},
            {"name": "left", "path": "<Keyboard>/a", "action": "Movement", "isPartOfComposite": True},
            {"name": "right", "path": "<Keyboard>/d", "action": "Movement", "isPartOfComposite": True},
            {"path": "<Gamepad>/leftStick", "action": "Movement"},
            {"path": "<Keyboard>/space", "action": "Jump"},
            {"path": "<Gamepad>/buttonSouth", "action": "Jump"},
            {"path": "<Mouse>/leftButton", "action": "Fire"},
            {"path": "<Gamepad>/rightTrigger", "action": "Fire"},
            {"path": "<Keyboard>/r", "action": "Reloading"}]}]})
print("wrote assets/scenes/sea.json")
