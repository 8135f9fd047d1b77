#include "platform/annotated_picture.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/image_decoder_detail.h"
#include "platform/stderr_silencer.h"
#include "platform/utf8.h"

namespace trr::platform {
namespace {

struct Colour {
    l_uint8 red;
    l_uint8 green;
    l_uint8 blue;
};

Colour colourOf(BoxMark mark) {
    switch (mark) {
        case BoxMark::Kept:
            return {0, 220, 0};
        case BoxMark::NotKept:
            return {255, 40, 40};
        case BoxMark::OtherLook:
            return {40, 140, 255};
    }
    return {255, 255, 255};
}

struct BoxDeleter {
    void operator()(Box* box) const { boxDestroy(&box); }
};
using BoxPointer = std::unique_ptr<Box, BoxDeleter>;

struct FontDeleter {
    void operator()(L_Bmf* font) const { bmfDestroy(&font); }
};

/// A rectangle in pixels, right and bottom exclusive.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;

    [[nodiscard]] bool within(int width, int height) const {
        return left >= 0 && top >= 0 && right <= width && bottom <= height;
    }
    [[nodiscard]] bool overlaps(const Rect& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    [[nodiscard]] BoxPointer box() const { return BoxPointer(boxCreate(left, top, right - left, bottom - top)); }
};

/// The width and height of a label or of the picture.
struct Size {
    int width;
    int height;
};

/// `text` in what the built-in fonts draw: printable ASCII, every other character as '?'.
std::string drawableText(const std::string& text) {
    const std::string utf8 = repairUtf8(text);
    std::string drawable;
    for (const char32_t c : decodeUtf8(utf8)) {
        drawable += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return drawable;
}

/// The font size of the labels: the smallest of the built-in fonts (17 pixels a line) on a picture of a
/// screen region's size, larger ones on large pictures so that the labels stay legible when it is scaled down.
l_int32 fontSizeFor(int pictureHeight) {
    constexpr l_int32 kSmallest = 4;
    constexpr l_int32 kLargest = 20;
    return std::clamp<l_int32>(kSmallest + 2 * (pictureHeight / 400), kSmallest, kLargest);
}

/// Where a label of size `label` goes beside `regions[index]`: the first place below it, above it, right
/// or left of it or over its top that lies in the picture clear of the other regions and of `labels`, else the
/// first clear of `labels` alone, else the first that lies in the picture, else below.
Rect labelPlace(std::size_t index, Size label, Size picture, const std::vector<Rect>& regions,
                const std::vector<Rect>& labels) {
    const auto [width, height] = label;
    const auto [pictureWidth, pictureHeight] = picture;
    const Rect& region = regions[index];
    const int left = std::max(0, std::min(region.left, pictureWidth - width));
    const int top = std::max(0, std::min(region.top, pictureHeight - height));
    constexpr int kGap = 2;  // clear of the box's outline
    const std::vector<Rect> places{
        {left, region.bottom + kGap, left + width, region.bottom + kGap + height},
        {left, region.top - kGap - height, left + width, region.top - kGap},
        {region.right + kGap, top, region.right + kGap + width, top + height},
        {region.left - kGap - width, top, region.left - kGap, top + height},
        {left, region.top, left + width, region.top + height},
    };
    const auto clearOfLabels = [&](const Rect& place) {
        return std::none_of(labels.begin(), labels.end(), [&](const Rect& label) { return place.overlaps(label); });
    };
    const auto clearOfOtherRegions = [&](const Rect& place) {
        for (std::size_t other = 0; other < regions.size(); ++other) {
            if (other != index && place.overlaps(regions[other])) {
                return false;
            }
        }
        return true;
    };
    const std::vector<std::function<bool(const Rect&)>> choices{
        [&](const Rect& place) { return clearOfOtherRegions(place) && clearOfLabels(place); },
        clearOfLabels,
        [](const Rect&) { return true; },
    };
    for (const auto& choice : choices) {
        for (const Rect& place : places) {
            if (place.within(pictureWidth, pictureHeight) && choice(place)) {
                return place;
            }
        }
    }
    return places.front();
}

/// Draws each box and then each label, so that no box is drawn over a label. False when Leptonica fails.
bool drawAnnotations(Pix* pix, const std::vector<PictureAnnotation>& annotations) {
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    const l_int32 lineWidth = 1 + height / 400;
    std::vector<Rect> regions;
    for (const PictureAnnotation& annotation : annotations) {
        const Rect region{annotation.left, annotation.top, annotation.right, annotation.bottom};
        regions.push_back(region);
        const Rect outline{region.left - lineWidth, region.top - lineWidth, region.right + lineWidth,
                           region.bottom + lineWidth};
        const Colour colour = colourOf(annotation.mark);
        const BoxPointer box = outline.box();
        if (!box || pixRenderBoxArb(pix, box.get(), lineWidth, colour.red, colour.green, colour.blue) != 0) {
            return false;
        }
    }
    const std::unique_ptr<L_Bmf, FontDeleter> font(bmfCreate(nullptr, fontSizeFor(height)));
    if (!font) {
        return false;
    }
    std::vector<Rect> labels;
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        if (annotations[i].label.empty()) {
            continue;
        }
        const std::string text = drawableText(annotations[i].label);
        l_int32 textWidth = 0;
        bmfGetStringWidth(font.get(), text.c_str(), &textWidth);
        constexpr int kPadding = 2;
        const Rect place =
            labelPlace(i, {textWidth + 2 * kPadding, font->lineheight}, {width, height}, regions, labels);
        labels.push_back(place);
        // A dark backdrop, half see-through, so that the label reads on any picture and the picture still shows.
        const BoxPointer backdrop = place.box();
        const Colour colour = colourOf(annotations[i].mark);
        l_uint32 textColour = 0;
        composeRGBPixel(colour.red, colour.green, colour.blue, &textColour);
        l_int32 overflow = 0;
        if (!backdrop || pixBlendInRect(pix, backdrop.get(), 0x00000000, 0.7F) != 0 ||
            pixSetTextline(pix, font.get(), text.c_str(), textColour, place.left + kPadding,
                           place.top + std::max(font->baseline1, font->baseline2), nullptr, &overflow) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> annotatedPicturePng(std::span<const std::uint8_t> pictureBytes,
                                                             const std::vector<PictureAnnotation>& annotations) {
    const detail::PixPointer decoded = detail::decodePixWithin(pictureBytes, detail::decodingBudgetBytes());
    if (!decoded) {
        return std::nullopt;
    }
    const StderrSilencer silencer;
    const detail::PixPointer colour(pixConvertTo32(decoded.get()));
    if (!colour) {
        return std::nullopt;
    }
    pixSetSpp(colour.get(), 3);  // the alpha channel, which the recognizer does not see either, goes
    if (!drawAnnotations(colour.get(), annotations)) {
        return std::nullopt;
    }
    l_uint8* data = nullptr;
    std::size_t size = 0;
    if (pixWriteMemPng(&data, &size, colour.get(), 0.0F) != 0 || data == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> png(data, data + size);
    lept_free(data);
    return png;
}

}  // namespace trr::platform
