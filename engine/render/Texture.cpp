/*
 * Stores pixels in one row-by-row array and converts between float and 8-bit colours. RGB24
 * textures still hold four channels, so each write forces alpha to 255. None of the writes here
 * raises the version; callers must call Apply afterwards for the change to be noticed.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace brisko {

// Clamps to 0..1 and rounds to nearest, so 0.5 becomes 128. The negated test also sends NaN to 0.
Color32 Color32::From(Color c) {
    auto q = [](float v) {
        if (!(v > 0)) return uint8_t(0);
        return uint8_t(std::lround(std::min(v, 1.0f) * 255.0f));
    };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

Texture2D::Texture2D(int width, int height, TextureFormat format)
    : _width(std::clamp(width, 1, 8192)), _height(std::clamp(height, 1, 8192)), _format(format) {
    _pixels.assign(size_t(_width) * _height, Color32{0, 0, 0, format == TextureFormat::RGB24 ? uint8_t(255) : uint8_t(0)});
}

Color32 Texture2D::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, _width - 1);
    y = std::clamp(y, 0, _height - 1);
    return _pixels[size_t(y) * _width + x];
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
    // Writes outside are dropped, whereas reads clamp; clamping here would smear shapes along the
    // edge.
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    if (_format == TextureFormat::RGB24) c.a = 255;
    _pixels[size_t(y) * _width + x] = c;
}

void Texture2D::Fill(Color32 c) {
    if (_format == TextureFormat::RGB24) c.a = 255;
    std::fill(_pixels.begin(), _pixels.end(), c);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    if (!std::isfinite(u)) u = 0;
    if (!std::isfinite(v)) v = 0;
    // Pixel centres lie at half positions: with width 4, u = 0.5 gives 1.5, an even mix of columns
    // 1 and 2. At u = 0 both columns clamp to 0.
    float fx = std::clamp(u, 0.0f, 1.0f) * _width - 0.5f, fy = std::clamp(v, 0.0f, 1.0f) * _height - 0.5f;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Color a = Color::Lerp(GetPixel(x0, y0).ToColor(), GetPixel(x0 + 1, y0).ToColor(), tx);
    Color b = Color::Lerp(GetPixel(x0, y0 + 1).ToColor(), GetPixel(x0 + 1, y0 + 1).ToColor(), tx);
    return Color::Lerp(a, b, ty);
}

void Texture2D::SetPixels(std::vector<Color32> pixels) {
    // A list of the wrong length is ignored and the old pixels stay.
    if (pixels.size() != _pixels.size()) return;
    _pixels = std::move(pixels);
    if (_format == TextureFormat::RGB24)
        for (auto& p : _pixels) p.a = 255;
}

size_t Texture2D::OpaquePixelCount() const {
    return size_t(std::count_if(_pixels.begin(), _pixels.end(), [](Color32 c) { return c.a != 0; }));
}

RenderTexture::RenderTexture(int width, int height) : _image(width, height, TextureFormat::RGBA32) {
    _image.Fill({0, 0, 0, 255});
}

std::shared_ptr<Texture2D> RenderTexture::ReadPixels() const {
    auto t = std::make_shared<Texture2D>(_image.width(), _image.height(), TextureFormat::RGB24);
    // The RGB24 target makes the copy opaque, whatever alpha was drawn.
    t->SetPixels(_image.pixels());
    return t;
}

}  // namespace brisko
