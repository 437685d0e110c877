// TBestLZWEncoder: the image data of one frame as the smallest of a few LZW code streams, for
// the size-first optimization level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TStream;

/// When the string table is full: clear at once (as TLZWEncoder does), or go on with the full
/// table and clear only once the codes of recent pixels cost clearly more than the best stretch
/// since the table filled (Slack is how much more, 0.25 = a quarter), or never.
/// Probe: with a full table, every few thousand pixels the coder codes the pixels ahead both
/// ways, with the full table and with a fresh one, and clears when the fresh one is smaller;
/// EarlyProbe does the same from a half-full table on.
struct TClearPolicy {
    bool Defer = false;
    double Slack = 0.0;
    bool Never = false;
    bool Probe = false;
    bool EarlyProbe = false;
};

/// A frame's image data made ahead by TBestLZWEncoder, with the indices it codes.
struct TPreparedImageData {
    std::vector<std::uint8_t> Indices;  // width x height, rows top to bottom
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Interlaced = false;
    std::vector<std::uint8_t> Data;  // code size byte, sub-blocks, terminator

    /// Whether Data is the image data of these indices (none when Data is empty).
    [[nodiscard]] bool Codes(std::span<const std::uint8_t> indices, std::int32_t width,
                             std::int32_t height, bool interlaced) const noexcept;
};

/// A parse that need not take the longest string the table knows: of it and up to Lookahead
/// shorter ones, it takes the one after which the next string reaches furthest, a shorter one
/// only when that reaches at least Threshold pixels further than after the longest (Lookahead
/// 0: always the longest, as TLZWEncoder does).
struct TFlexibleParse {
    int Threshold = 0;
    std::size_t Lookahead = 0;
};

/// Encodes one frame's indices at a minimum code size of the caller's choice, trying the clear
/// policies and keeping the smallest code stream. A stream starts without a clear code (GIF89a
/// asks encoders for one but has every decoder start on an empty table anyway), never assigns
/// code 4095 and ends with the end code; decoders that follow GIF89a read all of them.
class TBestLZWEncoder {
  public:
    /// pixels: width x height indices, rows top to bottom (not owned, must outlive the
    /// encoder); visited in the interlaced row order when interlaced is set. Throws GIFException
    /// "Color not in color table" when an index does not fit minCodeSize bits (raised to 2 when
    /// lower).
    TBestLZWEncoder(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                    bool interlaced, int minCodeSize);

    /// Bytes of the image data of the smallest stream: code size byte, sub-blocks, terminator.
    [[nodiscard]] std::int64_t SmallestSize();
    /// The image data of the smallest stream.
    [[nodiscard]] std::vector<std::uint8_t> ImageData();
    /// Writes ImageData to stream.
    void Write(TStream& stream);

    /// Pixels that may take either of two indices (an unchanged pixel: transparent, or its own
    /// colour): first[i] is taken unless second[i] (kNoSecond: none) continues the string the
    /// coder is matching and first[i] does not. Returns the indices chosen, rows top to bottom;
    /// coding them with this encoder follows the same strings.
    [[nodiscard]] static std::vector<std::uint8_t> ChooseFlexible(
        std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
        std::int32_t width, std::int32_t height, bool interlaced, int minCodeSize);
    static constexpr std::int16_t kNoSecond = -1;

    /// The smallest minimum code size that holds indices up to largestIndex (at least 2).
    [[nodiscard]] static int MinCodeSizeFor(int largestIndex) noexcept;
    /// The policies SmallestSize and ImageData choose from.
    [[nodiscard]] static std::span<const TClearPolicy> Policies() noexcept;
    /// Pixel positions (in coding order) where a clear pays, planned as the cheapest path over
    /// clears every few thousand pixels, the table kept when it fills; empty when the frame is
    /// too small for a plan to pay or too large for its budget.
    [[nodiscard]] std::vector<std::size_t> PlannedClears() const;
    /// The bits of the stream with a clear at each planned position (ascending, within the
    /// frame) and nowhere else, the table kept when it fills.
    [[nodiscard]] std::int64_t PlannedBits(const std::vector<std::size_t>& plan) const;
    /// The packed codes of that stream, for tests.
    [[nodiscard]] std::vector<std::uint8_t> PlannedCodes(const std::vector<std::size_t>& plan);
    /// The parses SmallestSize and ImageData try beside the longest-string one.
    [[nodiscard]] static std::span<const TFlexibleParse> FlexibleParses() noexcept;
    /// The bits and the packed codes of a flexible parse with a clear at each planned position
    /// (the table kept when it fills) or, with clearWhenFull, a clear where the table fills.
    [[nodiscard]] std::int64_t FlexibleBits(const TFlexibleParse& parse,
                                            const std::vector<std::size_t>& plan,
                                            bool clearWhenFull) const;
    [[nodiscard]] std::vector<std::uint8_t> FlexibleCodes(const TFlexibleParse& parse,
                                                          const std::vector<std::size_t>& plan,
                                                          bool clearWhenFull) const;
    /// The packed codes of one policy (without code size byte and sub-block framing), for tests.
    [[nodiscard]] std::vector<std::uint8_t> PackedCodes(const TClearPolicy& policy);
    /// The bits of one policy's codes.
    [[nodiscard]] std::int64_t CodeBits(const TClearPolicy& policy);

  private:
    // What a run saw of its string table.
    struct TRunStats {
        bool ReachedHalf = false;  // it got half full
        int Fills = 0;             // how often it filled (when cleared as it fills)
    };
    template <bool kPack>
    std::int64_t Run(const TClearPolicy& policy, std::vector<std::uint8_t>* out,
                     const std::vector<std::size_t>* plan = nullptr,
                     TRunStats* stats = nullptr) const;
    template <bool kPack>
    std::int64_t RunFlexible(const TFlexibleParse& parse, const std::vector<std::size_t>& plan,
                             bool clearWhenFull, std::vector<std::uint8_t>* out) const;
    [[nodiscard]] std::vector<std::size_t> PlanClears() const;
    void ChooseBest();
    void ChooseClears(const TRunStats& stats);
    void ChooseParse();
    [[nodiscard]] std::int64_t FreshBits(std::size_t start, std::size_t count) const;
    [[nodiscard]] std::int64_t FrozenBits(const void* table, std::size_t start,
                                          std::size_t count) const;
    [[nodiscard]] std::int64_t ContinuedBits(const void* table, std::uint32_t nextCode, int width,
                                             std::size_t start, std::size_t count) const;

    std::vector<std::uint8_t> FOrdered;
    int FMinCodeSize = 2;
    bool FChosen = false;
    TClearPolicy FBestPolicy;
    std::vector<std::size_t> FBestPlan;  // the planned clears of the best stream, if planned
    // The best stream's flexible parse, when one is smaller than every longest-string parse.
    std::optional<TFlexibleParse> FBestParse;
    bool FBestClearsWhenFull = false;
    std::int64_t FBestBits = 0;
};
