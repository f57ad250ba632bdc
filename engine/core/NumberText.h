// Numbers as the shortest decimal text that reads back as the same value ("30", "2.5"),
// on any C++ library (the browser build's has no floating-point to_chars).
#pragma once

#include <string>

namespace brisko {

std::string ShortestText(float v);
std::string ShortestText(double v);

}  // namespace brisko
