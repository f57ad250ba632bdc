// Textures on the CPU: RGBA8 pixels drawn in code or read back from the GPU.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace brisko {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

enum class TextureFormat { RGBA32, RGB24 };

class Texture2D {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32);
    std::string name;
    int width() const { return _width; }
    int height() const { return _height; }
    TextureFormat format() const { return _format; }
    /// Row 0 is the bottom row. Outside the texture: clamped to the edge.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 c);
    void Fill(Color32 c);
    /// Bilinear colour at uv in 0..1 (clamped).
    Color GetPixelBilinear(float u, float v) const;
    const std::vector<Color32>& pixels() const { return _pixels; }
    void SetPixels(std::vector<Color32> pixels);
    /// Marks the pixels changed so the renderer uploads them again.
    void Apply() { ++_version; }
    uint64_t version() const { return _version; }
    /// Pixels that are not fully transparent.
    size_t OpaquePixelCount() const;

private:
    int _width, _height;
    TextureFormat _format;
    std::vector<Color32> _pixels;
    uint64_t _version = 1;
};

/// A texture cameras draw into. The GL backend copies the drawn image back into the CPU
/// pixels after each frame it renders, so game code reads the last finished frame;
/// headless worlds hold whatever was written into it.
class RenderTexture {
public:
    RenderTexture(int width, int height);
    int width() const { return _image.width(); }
    int height() const { return _image.height(); }
    /// The last image read back (or written headless).
    Texture2D& image() { return _image; }
    const Texture2D& image() const { return _image; }
    /// A new 24-bit RGB texture with a copy of the whole image.
    std::shared_ptr<Texture2D> ReadPixels() const;
    /// Counts frames drawn into it on the GPU.
    uint64_t framesDrawn = 0;

private:
    Texture2D _image;
};

}  // namespace brisko
