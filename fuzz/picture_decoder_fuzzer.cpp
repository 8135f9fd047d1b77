// The picture decoder over any bytes, with the real Leptonica and the memory guard in front of it.
// libFuzzer's memory limits catch an estimate that lets through a picture whose decoding takes far more
// than the budget the target grants.

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>

#include "fuzz/fuzz_support.h"
#include "platform/image_decoder_detail.h"

namespace {

/// Far below libFuzzer's 2 GB limit, so that an estimate several times too low is caught.
constexpr std::uint64_t kBudgetBytes = 256ULL << 20U;

// Leptonica and the format libraries are not instrumented, so libFuzzer sees little of what an input does
// inside them. These counters feed back the outcome instead: format, estimate, decoded depth and size class.
// libFuzzer finds the counters by their section, which takes a plain array.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t outcomeCounters[1U << 14U];  // NOLINT

void countOutcome(std::span<const std::uint8_t> bytes, Pix* pix, const std::optional<std::uint64_t>& estimate) {
    std::array<std::uint8_t, 16> head{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
    l_int32 format = IFF_UNKNOWN;
    findFileFormatBuffer(head.data(), &format);
    std::uint32_t outcome = static_cast<std::uint32_t>(format) & 31U;
    outcome = outcome * 2 + (estimate ? 1U : 0U);
    if (estimate) {
        outcome = outcome * 8 + std::min<std::uint32_t>(static_cast<std::uint32_t>(std::bit_width(*estimate) / 4), 7U);
    }
    if (pix != nullptr) {
        outcome = outcome * 64 + (static_cast<std::uint32_t>(pixGetDepth(pix)) & 63U);
        outcome = outcome * 4 + (pixGetColormap(pix) != nullptr ? 1U : 0U) + (pixGetWidth(pix) > 64 ? 2U : 0U);
    }
    outcomeCounters[outcome % std::size(outcomeCounters)] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    trr::fuzzing::keepSanitizerReportsVisible();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto decoded = trr::platform::detail::decodePixWithin(bytes, kBudgetBytes);
    const auto estimate = trr::platform::detail::decodingMemoryBytes(bytes);
    countOutcome(bytes, decoded.get(), estimate);
    if (!decoded) {
        return 0;
    }
    Pix* pix = decoded.get();
    const auto imageBytes =
        static_cast<std::uint64_t>(pixGetWpl(pix)) * 4U * static_cast<std::uint64_t>(pixGetHeight(pix));
    // The grey image that the recognizer gets has the decoded image's size, one byte a pixel.
    const auto image = trr::platform::detail::greyImageOf(pix);
    if (image && (image->width() != pixGetWidth(pix) || image->height() != pixGetHeight(pix) ||
                  image->greyPixels().size() != static_cast<std::size_t>(image->width()) * image->height())) {
        std::abort();
    }
    if (pixGetWidth(pix) <= 0 || pixGetHeight(pix) <= 0 || !estimate || imageBytes > *estimate) {
        (void)std::fprintf(stderr, "decoded image of %llu bytes beyond the estimate\n",
                           static_cast<unsigned long long>(imageBytes));
        std::abort();
    }
    return 0;
}
