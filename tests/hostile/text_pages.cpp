/*
 * Draws synthetic pictures with Leptonica and returns them as PNG bytes: pages of small bitmap
 * text, clock pictures stacked or set under such text, and plain textures. A public function
 * starts from an 8-bit white page made by whitePage, draws or copies onto it, and encodes it with
 * pngOf. Text goes from drawDenseLines, which picks the words, to drawText, which turns their
 * characters into black squares through glyphOf. Random content comes from a generator local to
 * the call, so equal arguments give equal pixels. Failures of Leptonica surface as exceptions, not
 * as empty strings.
 */
#include "tests/hostile/text_pages.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>

namespace trr::testing {
namespace {

struct PixDeleter {
    // pixDestroy wants the address of a pointer so that it can null it; the by-value parameter
    // gives it a local one.
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

/// A glyph of the bitmap font: 7 rows of 5 dots, '#' for ink.
struct Glyph {
    char character;
    // Rows run from top to bottom. Each needs at least 5 characters, because drawText indexes
    // columns 0 to 4 unchecked.
    std::array<std::string_view, 7> rows;
};

// Digits, lowercase letters and the marks of running text; no colon.
constexpr std::array kFont = {
    Glyph{'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    Glyph{'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    Glyph{'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    Glyph{'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    Glyph{'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    Glyph{'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    Glyph{'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    Glyph{'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    Glyph{'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    Glyph{'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    Glyph{'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    Glyph{'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    Glyph{'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    Glyph{'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    Glyph{'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    Glyph{'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    Glyph{'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    Glyph{'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"}},
    Glyph{'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    Glyph{'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    Glyph{'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    Glyph{'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    Glyph{'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
    Glyph{'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    Glyph{'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    Glyph{'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    Glyph{',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    Glyph{'-', {".....", ".....", ".....", "####.", ".....", ".....", "....."}},
};

// Words may use only characters that kFont holds; a letter without a glyph makes glyphOf throw
// while the page is drawn.
constexpr std::array<std::string_view, 16> kWords = {"the",   "time", "is", "on",     "a",    "line", "at",   "its",
                                                     "words", "and",  "so", "recent", "with", "ten",  "read", "here"};

// Searches kFont from the front and throws for a missing character, so a gap in the font ends the
// drawing instead of leaving a hole in the text. The reference points into a constant table and
// stays valid.
const Glyph& glyphOf(char character) {
    for (const Glyph& glyph : kFont) {
        if (glyph.character == character) {
            return glyph;
        }
    }
    throw std::invalid_argument("no such glyph");
}

/// Draws `text` with its top left at x, y; returns the x after it. Stops at the picture's right edge.
int drawText(Pix* pix, int x, int y, int scale, std::string_view text) {
    const int width = static_cast<int>(pixGetWidth(pix));
    for (const char character : text) {
        // A character takes 6 dots across, 5 of glyph and 1 blank, and is drawn only if all 6 fit.
        // At scale 2 in a picture 960 wide, the last possible x is 948.
        if (x + 6 * scale > width) {
            break;
        }
        if (character == ' ') {
            x += 3 * scale;  // a word space about half the height of a digit, as in running text
            continue;
        }
        const Glyph& glyph = glyphOf(character);
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (glyph.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#') {
                    // PIX_CLR needs no source image: it sets the bits of the square to 0, which is
                    // black at 8 bits a pixel.
                    pixRasterop(pix, x + column * scale, y + row * scale, scale, scale, PIX_CLR, nullptr, 0, 0);
                }
            }
        }
        x += 6 * scale;
    }
    return x;
}

/// Fills the rows from `top` to `bottom` of `pix` with lines of words and numbers.
void drawDenseLines(Pix* pix, int top, int bottom, int scale, std::mt19937& random) {
    const int width = static_cast<int>(pixGetWidth(pix));
    const int lineHeight = 10 * scale;
    // Lines are 10 dots apart, 7 of glyph and 3 blank, and one that would cross the bottom is left
    // out. With top 0, bottom 240 and scale 2, y runs 2, 22, up to 222, whose glyphs end at 236:
    // 12 lines.
    for (int y = top + scale; y + 7 * scale <= bottom; y += lineHeight) {
        int x = 2 * scale;
        // This limit is at least as strict as the one in drawText, so the first character of a
        // word fits and x moves on in every pass; otherwise the loop could spin at the right edge.
        while (x + 6 * scale < width) {
            std::string word;
            // One word in four is a number of up to five digits, and a third of those gain a
            // decimal part, to resemble times without a colon. Taking remainders of the
            // generator's output, whose sequence the C++ standard fixes, keeps pages the same
            // across standard libraries.
            if (random() % 4 == 0) {
                word = std::to_string(random() % 100000);
                if (random() % 3 == 0) {
                    word += random() % 2 == 0 ? ".5" : ",25";
                }
            } else {
                word = kWords[random() % kWords.size()];
                if (random() % 6 == 0) {
                    word += random() % 2 == 0 ? "." : ",";
                }
            }
            x = drawText(pix, x, y, scale, word + " ");
        }
    }
}

// Throws when Leptonica refuses the size, as it does for a zero width or height.
PixPointer whitePage(int width, int height) {
    PixPointer pix(pixCreate(width, height, 8));
    if (!pix) {
        throw std::runtime_error("picture not made");
    }
    // A new image is all zero bits, which is black here; setting every bit makes it 255, so the
    // cleared squares of drawText show up.
    pixSetAll(pix.get());
    return pix;
}

std::string pngOf(Pix* pix) {
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMem(&data, &size, pix, IFF_PNG) != 0 || data == nullptr) {
        throw std::runtime_error("picture not written");
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The buffer was allocated by Leptonica, so it goes back through lept_free once its bytes are
    // copied.
    lept_free(data);
    return bytes;
}

PixPointer readGrey(const std::string& path) {
    const PixPointer read(pixRead(path.c_str()));
    if (!read) {
        throw std::runtime_error("cannot read " + path);
    }
    // pixRasterop needs source and destination of the same depth, so pictures are brought to the 8
    // bits of whitePage, without a colormap.
    PixPointer grey(pixConvertTo8(read.get(), 0));
    if (!grey) {
        throw std::runtime_error("cannot make grey " + path);
    }
    return grey;
}

}  // namespace

std::string denseTextPage(int width, int height, int scale, std::uint32_t seed) {
    std::mt19937 random(seed);
    const PixPointer page = whitePage(width, height);
    drawDenseLines(page.get(), 0, height, scale, random);
    return pngOf(page.get());
}

std::string pictureUnderDenseText(int lines, const std::string& clockPath) {
    constexpr int kScale = 2;
    constexpr int kWidth = 960;
    const PixPointer clock = readGrey(clockPath);
    // Equals the line pitch in drawDenseLines times `lines`, so exactly that many lines fit above
    // the clock.
    const int textHeight = lines * 10 * kScale;
    const PixPointer page = whitePage(kWidth, textHeight + static_cast<int>(pixGetHeight(clock.get())));
    std::mt19937 random(20261221);
    drawDenseLines(page.get(), 0, textHeight, kScale, random);
    // The clock sits at the left edge directly below the text band; a part wider than the page
    // would be clipped.
    pixRasterop(page.get(), 0, textHeight, pixGetWidth(clock.get()), pixGetHeight(clock.get()), PIX_SRC, clock.get(), 0,
                0);
    return pngOf(page.get());
}

// Loads all pictures first, since the page size depends on them: the widest row by the sum of
// heights. Copies touch, so any gap between them comes from their own margins. An empty `paths`
// gives a 0 x 0 page, and whitePage throws.
std::string stackedPictures(const std::vector<std::string>& paths, int repeats) {
    std::vector<PixPointer> pictures;
    int width = 0;
    int height = 0;
    for (const std::string& path : paths) {
        pictures.push_back(readGrey(path));
        width = std::max(width, static_cast<int>(pixGetWidth(pictures.back().get())) * repeats);
        height += static_cast<int>(pixGetHeight(pictures.back().get()));
    }
    const PixPointer page = whitePage(width, height);
    int y = 0;
    for (const PixPointer& picture : pictures) {
        const int pictureWidth = static_cast<int>(pixGetWidth(picture.get()));
        for (int copy = 0; copy < repeats; ++copy) {
            pixRasterop(page.get(), copy * pictureWidth, y, pictureWidth, pixGetHeight(picture.get()), PIX_SRC,
                        picture.get(), 0, 0);
        }
        y += static_cast<int>(pixGetHeight(picture.get()));
    }
    return pngOf(page.get());
}

// `seed` matters only for the two noises and the grain, `period` only for stripes and
// checkerboard, where it must not be 0 because it divides.
std::string texturePicture(Texture texture, int width, int height, int period, std::uint32_t seed) {
    std::mt19937 random(seed);
    const PixPointer pix = whitePage(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t grey = 255;
            switch (texture) {
                case Texture::OneBitNoise:
                    grey = (random() & 1U) != 0 ? 255 : 0;
                    break;
                case Texture::GreyNoise:
                    grey = random() & 0xFFU;
                    break;
                case Texture::Grain: {
                    // Of ten equally likely draws, one gives 96, one 160 and eight the middle grey
                    // 128.
                    const std::uint32_t draw = random() % 10;
                    grey = draw == 0 ? 96 : (draw == 1 ? 160 : 128);
                    break;
                }
                case Texture::RowStripes:
                    grey = (y / period) % 2 == 0 ? 0 : 255;
                    break;
                case Texture::ColumnStripes:
                    grey = (x / period) % 2 == 0 ? 0 : 255;
                    break;
                case Texture::Checkerboard:
                    // With period 2, row 0 starts with two black pixels, then two white; row 2
                    // starts with white, as its y term adds 1.
                    grey = (x / period + y / period) % 2 == 0 ? 0 : 255;
                    break;
            }
            pixSetPixel(pix.get(), x, y, grey);
        }
    }
    return pngOf(pix.get());
}

}  // namespace trr::testing
