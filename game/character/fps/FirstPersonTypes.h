// Registers the first-person controllers for scene files.
#pragma once

namespace brisko {
void RegisterFirstPersonTypes();
}
