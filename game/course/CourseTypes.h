// Registers the course components with their public operations for scene wiring.
#pragma once

namespace brisko {

void RegisterCourseTypes();

}  // namespace brisko
