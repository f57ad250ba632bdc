/*
 * Saves and loads RGBA images, four bytes per pixel, reporting failures as false with an error
 * text.
 */
#include "engine/render/ImageFile.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>

namespace brisko {

bool WritePng(const std::string& file, const RgbaImage& image, std::string& error) {
    // The encoder reads width * height * 4 bytes, so a shorter buffer would be overrun.
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height * 4) {
        error = "the image is empty or its size does not match its pixels";
        return false;
    }
    // Written beside the target and then renamed, so a failed write does not leave a half-written
    // file under the final name.
    std::string tmp = file + ".tmp";
    if (!stbi_write_png(tmp.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        error = "cannot write " + file;
        std::remove(tmp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = "cannot write " + file + ": " + ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool ReadPng(const std::string& file, RgbaImage& out, std::string& error) {
    int w = 0, h = 0, n = 0;
    // The final 4 forces RGBA whatever the file holds; n receives the file's own channel count.
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!data) {
        error = "cannot read " + file + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(data, data + size_t(w) * h * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace brisko
