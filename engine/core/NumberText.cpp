/*
 * Turns floating-point numbers into short decimal text that reads back as the same value, with the
 * method picked at compile time by standard library version.
 */
#include "engine/core/NumberText.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace brisko {

namespace {

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
// The fewest significant digits that read back as v.
template <class T>
std::string Shortest(T v, int maxDigits) {
    char buf[40];
    // For 0.1f one digit already reads back equal, so the loop stops at "0.1".
    for (int digits = 1; digits <= maxDigits; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (static_cast<T>(std::strtod(buf, nullptr)) == v) break;
    }
    return buf;
}
#else
template <class T>
std::string Shortest(T v, int) {
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating null, so the end pointer sets the length.
    return std::string(buf, res.ptr);
}
#endif

}  // namespace

std::string ShortestText(float v) { return Shortest(v, 9); }
std::string ShortestText(double v) { return Shortest(v, 17); }

}  // namespace brisko
