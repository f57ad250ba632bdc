#include <gtest/gtest.h>


#include "engine/render/Material.h"
#include "engine/render/ProceduralTextures.h"

using namespace brisko;

TEST(ProceduralTextures, SixteenDistinctFacesWithInkOnATransparentGround) {
    std::vector<std::shared_ptr<Texture2D>> faces;
    const size_t all = size_t(ProceduralTextures::kFaceSize) * ProceduralTextures::kFaceSize;
    for (int i = 0; i < ProceduralTextures::kFaceCount; ++i) {
        auto f = ProceduralTextures::Face(i);
        ASSERT_TRUE(f);
        size_t ink = f->OpaquePixelCount();
        EXPECT_GT(ink, all / 100) << "face " << i;  // eyes and mouth are there
        EXPECT_LT(ink, all / 2) << "face " << i;    // skin shows through the rest
        for (size_t j = 0; j < faces.size(); ++j) EXPECT_NE(faces[j]->pixels(), f->pixels()) << i << " and " << j;
        faces.push_back(f);
    }
}

TEST(ProceduralTextures, EverySpriteIsDrawnAndUnknownIdsAreRefused) {
    for (auto& name : ProceduralTextures::SpriteNames()) {
        auto s = ProceduralTextures::Sprite(name);
        ASSERT_TRUE(s) << name;
        size_t n = s->OpaquePixelCount();
        EXPECT_GT(n, s->pixels().size() / 20) << name;
        EXPECT_LT(n, s->pixels().size()) << name;  // a shape, not a filled square
    }
    // The heart is red in its middle and clear in its top corners.
    auto heart = ProceduralTextures::Sprite("heart");
    Color32 mid = heart->GetPixel(32, 28);
    EXPECT_GT(mid.r, 200);
    EXPECT_LT(mid.g, 80);
    EXPECT_EQ(heart->GetPixel(1, 62).a, 0);
    EXPECT_FALSE(ProceduralTextures::Sprite("no-such-sprite"));
    // Through the material texture ids, with bad ids refused.
    EXPECT_TRUE(MaterialLibrary::Texture("face:15"));
    EXPECT_TRUE(MaterialLibrary::Texture("sprite:coin"));
    for (const char* bad : {"face:16", "face:-1", "face:1x", "face:", "sprite:", "coin"})
        EXPECT_FALSE(MaterialLibrary::Texture(bad)) << bad;
}

TEST(RenderTexture, ReadPixelsGivesAnIndependentRgbCopy) {
    RenderTexture rt(4, 3);
    rt.image().SetPixel(1, 2, {10, 20, 30, 40});
    auto copy = rt.ReadPixels();
    ASSERT_EQ(copy->width(), 4);
    ASSERT_EQ(copy->height(), 3);
    EXPECT_EQ(copy->format(), TextureFormat::RGB24);
    EXPECT_EQ(copy->GetPixel(1, 2), (Color32{10, 20, 30, 255}));  // 24-bit: no alpha
    rt.image().SetPixel(1, 2, {99, 99, 99, 255});
    EXPECT_EQ(copy->GetPixel(1, 2).r, 10);
    // Reads outside the image clamp to its edge; writes outside are dropped.
    EXPECT_EQ(copy->GetPixel(-5, 100), copy->GetPixel(0, 2));
    copy->SetPixel(4, 0, {1, 1, 1, 1});
    EXPECT_EQ(copy->GetPixel(3, 0), (Color32{0, 0, 0, 255}));
}
