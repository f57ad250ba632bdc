/*
 * Keeps position, rotation and scale relative to the parent and works out world values by climbing
 * the parent chain on each call, with no cached matrix. Setters that take world values convert
 * them through the parent first. Changes to these values end in MarkChanged, which raises a
 * version counter and flags the whole subtree, so that others can notice a move. SetParent has to
 * keep the hierarchy, the flags and the version consistent together.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace brisko {

void Transform::MarkChanged() {
    ++_version;
    ++s_changeCount;
    MarkSubtreeChanged();
}

// The flag walks the subtree once; until a flag below is cleared or a child joins, a move
// of a character with a deep model visits none of its parts.
void Transform::MarkSubtreeChanged() {
    if (_subtreeMarked) return;
    _hasChanged = true;
    for (auto* c : _children) c->MarkSubtreeChanged();
    _subtreeMarked = true;
}

// Clears the mark here and upward, since an ancestor's mark promises that everything below it is
// flagged. It may stop at the first unmarked node: the nodes above that one are unmarked too.
void Transform::ForgetMarkedSubtrees() {
    for (Transform* t = this; t && t->_subtreeMarked; t = t->_parent) t->_subtreeMarked = false;
}

void Transform::SetHasChanged(bool value) {
    if (!value) ForgetMarkedSubtrees();
    _hasChanged = value;
}

// Summing the chain lets a parent's move change the version of its descendants without visiting
// them: own 3 and parent 5 give 8.
uint64_t Transform::version() const {
    uint64_t v = 0;
    for (const Transform* t = this; t; t = t->_parent) v += t->_version;
    return v;
}

void Transform::SetLocalPosition(Vector3 p) {
    _localPosition = p;
    MarkChanged();
}
void Transform::SetLocalRotation(Quaternion q) {
    _localRotation = q.normalized();
    MarkChanged();
}
void Transform::SetLocalScale(Vector3 s) {
    _localScale = s;
    MarkChanged();
}

Matrix4x4 Transform::localToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(_localPosition, _localRotation, _localScale);
    return _parent ? _parent->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const { return _parent ? _parent->TransformPoint(_localPosition) : _localPosition; }

Quaternion Transform::rotation() const { return _parent ? _parent->rotation() * _localRotation : _localRotation; }

void Transform::SetPosition(Vector3 p) {
    _localPosition = _parent ? _parent->InverseTransformPoint(p) : p;
    MarkChanged();
}

void Transform::SetRotation(Quaternion q) {
    q = q.normalized();
    _localRotation = _parent ? (Quaternion::Inverse(_parent->rotation()) * q).normalized() : q;
    MarkChanged();
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    _localPosition = _parent ? _parent->InverseTransformPoint(p) : p;
    q = q.normalized();
    _localRotation = _parent ? (Quaternion::Inverse(_parent->rotation()) * q).normalized() : q;
    MarkChanged();
}

// Multiplies the scales axis by axis and ignores rotation between levels, so it is exact only
// without skew.
Vector3 Transform::lossyScale() const {
    Vector3 s = _localScale;
    for (auto* p = _parent; p; p = p->_parent) s = Vector3::Scale(s, p->_localScale);
    return s;
}

void Transform::Translate(Vector3 d, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(d) : d));
}

void Transform::Rotate(Vector3 eulers, Space space) {
    Quaternion r = Quaternion::Euler(eulers);
    if (space == Space::Self)
        SetLocalRotation(_localRotation * r);
    else
        SetRotation(r * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation stays.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == _parent) return;
    // Starts at newParent itself, so parenting to self is refused too. A cycle would make each
    // climb up the chain endless.
    for (auto* p = newParent; p; p = p->_parent)
        if (p == this) {
            Log::Error("Cannot parent {0} under its own descendant", gameObject().name);
            return;
        }
    // World values and the version must be read before the link changes, as they depend on the old
    // parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    const uint64_t before = version();
    if (_parent) std::erase(_parent->_children, this);
    _parent = newParent;
    if (_parent) {
        _parent->_children.push_back(this);
        _parent->ForgetMarkedSubtrees();  // the newcomer's parts may be unflagged
    }
    // The version sums the chain of parents: it must still only grow under a new parent
    // (MarkChanged below adds one more).
    const uint64_t parents = _parent ? _parent->version() : 0;
    // Example: own 3 under a parent at 5 gives before = 8. Under a new parent at 2 the sum would
    // fall to 5, so _version becomes 6, and MarkChanged brings the sum to 9.
    if (parents + _version < before) _version = before - parents;
    if (worldPositionStays) {
        _localPosition = _parent ? _parent->InverseTransformPoint(wp) : wp;
        _localRotation = _parent ? (Quaternion::Inverse(_parent->rotation()) * wr).normalized() : wr;
        if (_parent) {
            Vector3 ps = _parent->lossyScale();
            // World scale 6 under a parent scale of 2 gives local 3. On an axis where the parent's
            // scale is 0, the world value is kept to avoid dividing by zero.
            _localScale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z};
        } else {
            _localScale = ws;
        }
    }
    MarkChanged();
    gameObject().RefreshActive(true);
}

// Follows one name per level and takes the first live match without trying a later sibling of the
// same name. An empty path returns this transform; a trailing slash is ignored.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (auto* c : cur->_children)
            if (c->gameObject().name == part && !c->gameObject().IsDestroying()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

bool Transform::IsChildOf(const Transform* other) const {
    for (auto* t = this; t; t = t->_parent)
        if (t == other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return 0;
    auto it = std::find(_parent->_children.begin(), _parent->_children.end(), this);
    return static_cast<int>(it - _parent->_children.begin());
}

void Transform::SetAsLastSibling() {
    if (!_parent) return;
    std::erase(_parent->_children, this);
    _parent->_children.push_back(this);
}

void Transform::SetAsFirstSibling() {
    if (!_parent) return;
    std::erase(_parent->_children, this);
    _parent->_children.insert(_parent->_children.begin(), this);
}

void Transform::Fields(FieldVisitor& v) {
    // Starts from the current values, so a key that is not read keeps its value. The three are
    // stored together with a single MarkChanged.
    Vector3 p = _localPosition, s = _localScale;
    Quaternion r = _localRotation;
    v("position", p);
    v("rotation", r);
    v("scale", s);
    if (v.mode() == FieldVisitor::Mode::Read) {
        _localPosition = p;
        _localRotation = r.normalized();
        _localScale = s;
        MarkChanged();
    }
}

}  // namespace brisko
