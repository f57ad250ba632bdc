// A weapon's data: bullet speed, magazine, rounds per shot, rate and reload time. The
// damage and spread values are kept for the data but read by nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace brisko {

struct GunType {
    std::string Name;
    float BulletSpeed = 0;
    std::vector<int> MagazineSize;
    int BulletPerShoot = 1;
    float FireRate = 1;
    float ReloadingTime = 1;
    float Damage = 0, HeadMultiplier = 0, LegMultiplier = 0, BulletSpred = 0;
    std::vector<Vector2> BulletPattern;

    GunType() { MagazineSize.reserve(4); }
    int Magazine() const { return MagazineSize.empty() ? 0 : MagazineSize[0]; }

    void Fields(FieldVisitor& v) {
        v("Name", Name);
        v("BulletSpeed", BulletSpeed);
        v("MagazineSize", MagazineSize);
        v("BulletPerShoot", BulletPerShoot);
        v("FireRate", FireRate);
        v("ReloadingTime", ReloadingTime);
        v("Damage", Damage);
        v("HeadMultiplier", HeadMultiplier);
        v("LegMultiplier", LegMultiplier);
        v("BulletSpred", BulletSpred);
        v("BulletPattern", BulletPattern);
    }
};

}  // namespace brisko
