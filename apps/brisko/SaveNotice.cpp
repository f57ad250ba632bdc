/*
 * Reads the preference store's problem text after each world update and shows or hides the strip,
 * so the warning disappears once that text is empty.
 */
#include "apps/brisko/SaveNotice.h"

namespace brisko {

std::string SaveNotice::Line(const IPrefsStore& prefs) {
    const std::string& problem = prefs.saveProblem();
    return problem.empty() ? std::string() : "Progress is not being saved: " + problem;
}

void SaveNotice::AfterUpdate(World& world) {
    const std::string line = Line(world.prefs());
    if (line.empty()) _strip.Hide(world);
    else _strip.Show(world, line);
}

}  // namespace brisko
