// PNG files of RGBA images (screenshots, test fixtures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisko {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA, row 0 at the top
};

/// Writes through a temporary file renamed into place; false with error set on failure.
bool WritePng(const std::string& file, const RgbaImage& image, std::string& error);
/// False with error set when the file is missing or not an image.
bool ReadPng(const std::string& file, RgbaImage& out, std::string& error);

}  // namespace brisko
