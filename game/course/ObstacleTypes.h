// Registers the obstacle pieces of the course with their public operations.
#pragma once

namespace brisko {

void RegisterObstacleTypes();

}  // namespace brisko
