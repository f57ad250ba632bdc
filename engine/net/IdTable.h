#pragma once
// A table from connection numbers to values, held in one flat array.
//
// The server looks a connection up on every read and every write. Numbers are handed out
// one after another, so they spread evenly over a power-of-two array: a lookup is one
// probe into memory that stays in the cache, where a node-based map chases two pointers
// into cold memory. Open addressing with linear probing; an erase shifts the entries after
// it back, so no markers of removed entries build up over a long run.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace brisko {

template <class V>
class IdTable {
public:
    using Key = int;
    static constexpr Key kFree = std::numeric_limits<Key>::min();  // never a connection number

    struct Slot {
        Key key = kFree;
        V value{};
    };

    /// The value of `key`, or nullptr. The pointer holds until the next insert or erase.
    V* find(Key key) {
        if (_size == 0) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & _mask) {
            Slot& s = _slots[i];
            if (s.key == key) return &s.value;
            if (s.key == kFree) return nullptr;
        }
    }
    const V* find(Key key) const { return const_cast<IdTable*>(this)->find(key); }

    /// Sets the value of `key` (not kFree), adding it when it is new.
    void assign(Key key, V value) {
        if ((_size + 1) * 2 > _slots.size()) Grow();
        size_t i = Home(key);
        while (_slots[i].key != kFree && _slots[i].key != key) i = (i + 1) & _mask;
        if (_slots[i].key == kFree) ++_size;
        _slots[i].key = key;
        _slots[i].value = std::move(value);
    }

    /// Removes `key`; true when it was there. Its value is destroyed after the table is
    /// whole again, so a destructor that looks the table up sees it consistent.
    bool erase(Key key) {
        if (_size == 0) return false;
        size_t i = Home(key);
        while (_slots[i].key != key) {
            if (_slots[i].key == kFree) return false;
            i = (i + 1) & _mask;
        }
        [[maybe_unused]] V gone = std::move(_slots[i].value);
        // Each entry after the hole that may stand in it moves back into it.
        for (size_t j = (i + 1) & _mask; _slots[j].key != kFree; j = (j + 1) & _mask) {
            const size_t home = Home(_slots[j].key);
            // The entry at j may move to i when its home is not cyclically in (i, j].
            const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (between) continue;
            _slots[i] = std::move(_slots[j]);
            i = j;
        }
        _slots[i] = Slot{};
        --_size;
        return true;
    }

    void clear() {
        std::vector<Slot> gone = std::move(_slots);
        _slots.clear();
        _mask = 0;
        _size = 0;
    }
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }

    /// Visits every entry as fn(key, value); the table must not change meanwhile.
    template <class Fn>
    void ForEach(Fn&& fn) {
        for (Slot& s : _slots)
            if (s.key != kFree) fn(s.key, s.value);
    }
    template <class Fn>
    void ForEach(Fn&& fn) const {
        for (const Slot& s : _slots)
            if (s.key != kFree) fn(s.key, s.value);
    }

private:
    size_t Home(Key key) const {
        // Fibonacci hashing: consecutive numbers land far apart, any number lands anywhere.
        return static_cast<size_t>((static_cast<uint32_t>(key) * 2654435769u) >> _shift) & _mask;
    }
    void Grow() {
        const size_t capacity = _slots.empty() ? 16 : _slots.size() * 2;
        std::vector<Slot> old = std::move(_slots);
        _slots.assign(capacity, Slot{});
        _mask = capacity - 1;
        _shift = 32 - static_cast<unsigned>(std::countr_zero(capacity));
        _size = 0;
        for (Slot& s : old)
            if (s.key != kFree) assign(s.key, std::move(s.value));
    }

    std::vector<Slot> _slots;
    size_t _mask = 0;
    unsigned _shift = 32;
    size_t _size = 0;
};

}  // namespace brisko
