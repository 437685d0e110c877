// TGIFImage: the GIF document, a picture class of the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gif/model/GIFHeader.h"
#include "gif/model/GIFImageList.h"
#include "gif/model/GIFSettings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

class TGIFPainter;
class TGIFSubImage;

/// Receives every warning of a document and its parts: (sender, severity, message).
using TGIFWarningEvent =
    std::function<void(TObject* sender, int severity, const std::string& message)>;

/// The painter threads drawing a document, guarded by their own re-entrant lock. The
/// painters are not owned: they end themselves.
struct TGIFPainterList {
    std::recursive_mutex Lock;
    std::vector<TGIFPainter*> Painters;
};

/// A GIF document: a logical screen with a global colour table and a list of frames. Its
/// members are defined in the folder of their job, named at each group below (paths under
/// gif/; gif/README.md has the whole table).
class TGIFImage : public TGraphic {
  public:
    // --- The picture's operations (model/GIFImage.cpp, except where a member names its file) ---
    /// An empty document with the settings of the unit-wide defaults table.
    TGIFImage();
    /// Stops the painters, detaches them, then frees frames and header.
    ~TGIFImage() override;

    /// none clears the document; another document is copied (with "Copying..." progress);
    /// any other picture becomes the only frame of a cleared document. Errors leave the
    /// document empty.
    void Assign(const TPersistent* source) override;
    /// Draws the document stretched into rect: the first frame, or with PaintAnimated and
    /// several frames the picture its draw painter animates (started here, and waited for
    /// until it has shown its first frame). Does nothing while a Draw of it runs.
    /// (display/DocumentDrawing.cpp)
    void Draw(TCanvas& canvas, const TRect& rect) override;
    /// True only for the same object.
    [[nodiscard]] bool Equals(TGraphic* graphic) override;
    /// True when there are no frames.
    [[nodiscard]] bool GetEmpty() const override;
    [[nodiscard]] std::int32_t GetHeight() const override;
    /// The document's palette (see the palette rules); throws GIFException "No global or
    /// local color table defined" when asked again while it runs.
    [[nodiscard]] TPaletteHandle GetPalette() override;
    [[nodiscard]] std::int32_t GetWidth() const override;
    /// Throws GIFException "Image height too small for contained frames" below a frame's
    /// bottom edge.
    void SetHeight(std::int32_t value) override;
    /// Replaces the cached palette; a cached bitmap with another palette is dropped.
    void SetPalette(TPaletteHandle palette) override;
    /// Throws GIFException "Image width too small for contained frames" below a frame's
    /// right edge.
    void SetWidth(std::int32_t value) override;
    /// Writes exactly what SaveToStream writes (after OptimizeDocument when OptimizeOnStore).
    /// (encoding/DocumentWriter.cpp)
    void WriteData(TStream& stream) override;
    /// Reads a whole GIF file. (decoding/GIFReader.cpp)
    void LoadFromStream(TStream& stream) override;
    /// Writes the whole GIF file. (encoding/DocumentWriter.cpp)
    void SaveToStream(TStream& stream) override;
    /// The clipboard's GIF format. (display/DocumentClipboard.cpp, both)
    void LoadFromClipboardFormat(TClipboardFormat format, const std::vector<std::uint8_t>& data,
                                 TPaletteHandle palette) override;
    void SaveToClipboardFormat(TClipboardFormat& format, std::vector<std::uint8_t>& data,
                               TPaletteHandle& palette) override;
    /// Calls WarningHandler when set.
    virtual void ReportWarning(TObject* sender, int severity, const std::string& message);

    // --- The document (model/GIFImage.cpp) ---
    /// Stops painters, frees frames, empties the global table, 0 x 0 screen, no palette.
    void ClearDocument();
    /// Appends a frame (the list takes ownership); returns its index.
    std::int32_t AddFrame(std::unique_ptr<TGIFSubImage> frame);
    /// Converts a picture (anything derived from TGraphic, or a TPicture holder) into a new
    /// frame and appends it; another frame is copied. Other objects throw GIFException
    /// "Object type not supported for operation".
    std::int32_t AddFrame(const TPersistent* item);
    /// True when RenderOptions has PaintWebPalette and either lacks PaintWebPaletteIfPaletted
    /// or PaletteDisplay() is true.
    [[nodiscard]] bool UsesWebPalette() const;
    /// The largest frame version (stopping at the first 2); 0 without frames.
    [[nodiscard]] int RequiredVersion() const;
    [[nodiscard]] int MaxColorResolution() const;
    /// The largest BitsNeeded of the global and every local table; while SaveToStream writes,
    /// the value taken at its start (the tables do not change during a write).
    [[nodiscard]] int MaxBitsPerPixel() const;
    [[nodiscard]] TColor BackgroundColorValue();
    /// Stops DrawPainter and frees CachedBitmap.
    void DropCachedBitmap();

    // --- Drawing (display/DocumentDrawing.cpp) ---
    /// The whole logical screen rendered from the first frame (kept); none without frames.
    [[nodiscard]] TBitmap* RenderedBitmap();
    /// CachedBitmap, created empty at the logical screen's size when absent.
    [[nodiscard]] TBitmap* BlankBitmap();
    /// Stretches (or with PaintTiled repeats) bitmap into rect.
    void DrawCachedBitmap(TCanvas& canvas, const TRect& rect, TBitmap& bitmap);

    // --- Colour tables (encoding/ColorMapOptimizer.cpp) ---
    /// Merges every colour table into one global table sorted by use, keeping only used
    /// colours, and rewrites the pixels.
    void CompactColorMaps();

    // --- Optimization (encoding/DocumentOptimizer.cpp) ---
    /// Prepares a multi-frame document for writing (crop, merge, clean-up, compaction).
    void OptimizeDocument(TOptimizeOptions options, TReductionMethod method, TDitherKind ditherKind,
                          std::int32_t bitCount);

    // --- Painters (display/PainterControl.cpp) ---
    /// Stops every painter drawing this document and waits for the threaded ones to end,
    /// running their cross-thread calls meanwhile; then DropCachedBitmap. Called off the main
    /// thread, where those calls cannot run, it detaches the threaded painters instead.
    void StopAllPainters();
    /// Stops DrawPainter, waits for it to end (running cross-thread calls), then frees
    /// CachedBitmap.
    void StopDrawPainter();
    /// A painter for (canvas, rect) with these options, listed in ActivePainters, or none for
    /// an empty document or rect. A painter with PaintInBackground comes back suspended (start
    /// it with StartPainter) and frees itself when its run ends; without it the painter runs
    /// to its end here and none is returned. slot (may be null) is the painter's OwnerSlot.
    TGIFPainter* StartPainting(TGIFPainter** slot, TCanvas& canvas, TRenderOptions options,
                               const TRect& rect);
    /// Starts a painter that StartPainting returned.
    static void StartPainter(TGIFPainter* painter);
    /// Detaches every listed painter with a thread of its own: each is told to stop, no
    /// longer touches this document, and frees itself when its run ends.
    void KillPainterThreads();

    // --- Palettes (conversion/Palettes.cpp) ---
    /// A new palette of the 216-colour web cube (the display palette of PaintWebPalette).
    [[nodiscard]] static TPaletteHandle WebCubePalette();

    // --- Parts (here) ---
    [[nodiscard]] TGIFImageList& Frames() noexcept { return *FFrames; }
    [[nodiscard]] const TGIFImageList& Frames() const noexcept { return *FFrames; }
    [[nodiscard]] TGIFHeader& DocumentHeader() noexcept { return *FDocumentHeader; }
    [[nodiscard]] const TGIFHeader& DocumentHeader() const noexcept { return *FDocumentHeader; }
    [[nodiscard]] TGIFGlobalColorMap& GlobalColors() noexcept {
        return FDocumentHeader->GlobalColors();
    }
    [[nodiscard]] TGIFPainterList& ActivePainters() noexcept { return *FActivePainters; }
    [[nodiscard]] TBitmap* CachedBitmap() const noexcept { return FCachedBitmap.get(); }
    [[nodiscard]] const TPaletteHandle& CachedPalette() const noexcept { return FCachedPalette; }

    // --- Settings and state (here) ---
    [[nodiscard]] bool DrawingNow() const noexcept { return FDrawingNow; }
    void SetDrawingNow(bool value) noexcept { FDrawingNow = value; }
    [[nodiscard]] bool InPaletteQuery() const noexcept { return FInPaletteQuery; }
    [[nodiscard]] TRenderOptions RenderOptions() const noexcept { return FRenderOptions; }
    void SetRenderOptions(TRenderOptions value) noexcept { FRenderOptions = value; }
    [[nodiscard]] TReductionMethod ReductionMethod() const noexcept { return FReductionMethod; }
    void SetReductionMethod(TReductionMethod value) noexcept { FReductionMethod = value; }
    [[nodiscard]] std::int32_t PaletteBits() const noexcept { return FPaletteBits; }
    void SetPaletteBits(std::int32_t value) noexcept { FPaletteBits = value; }
    [[nodiscard]] TDitherKind DitherKind() const noexcept { return FDitherKind; }
    void SetDitherKind(TDitherKind value) noexcept { FDitherKind = value; }
    [[nodiscard]] TCompressionKind CompressionKind() const noexcept { return FCompressionKind; }
    void SetCompressionKind(TCompressionKind value) noexcept { FCompressionKind = value; }
    [[nodiscard]] const TGIFWarningEvent& WarningHandler() const noexcept {
        return FWarningHandler;
    }
    void SetWarningHandler(TGIFWarningEvent handler) { FWarningHandler = std::move(handler); }
    [[nodiscard]] TGIFPainter* DrawPainter() const noexcept { return FDrawPainter; }
    void SetDrawPainter(TGIFPainter* painter) noexcept { FDrawPainter = painter; }
    /// The DrawPainter slot, for painters that fill it and clear it when they end.
    [[nodiscard]] TGIFPainter** DrawPainterSlot() noexcept { return &FDrawPainter; }
    /// Held while frame bitmaps, masks and palettes are built or read for drawing: a painter
    /// thread builds the next frame's bitmap ahead of time while the main thread draws.
    [[nodiscard]] std::recursive_mutex& RenderLock() const noexcept { return FRenderLock; }
    [[nodiscard]] std::uint8_t PainterPriority() const noexcept { return FPainterPriority; }
    void SetPainterPriority(std::uint8_t value) noexcept { FPainterPriority = value; }
    [[nodiscard]] std::int32_t AnimationSpeed() const noexcept { return FAnimationSpeed; }
    void SetAnimationSpeed(std::int32_t value) noexcept { FAnimationSpeed = value; }
    [[nodiscard]] TColor BackdropColor() const noexcept { return FBackdropColor; }
    void SetBackdropColor(TColor value) noexcept { FBackdropColor = value; }
    [[nodiscard]] const TNotifyEvent& PaintStartHandler() const noexcept {
        return FPaintStartHandler;
    }
    void SetPaintStartHandler(TNotifyEvent h) { FPaintStartHandler = std::move(h); }
    [[nodiscard]] const TNotifyEvent& PaintHandler() const noexcept { return FPaintHandler; }
    void SetPaintHandler(TNotifyEvent h) { FPaintHandler = std::move(h); }
    [[nodiscard]] const TNotifyEvent& AfterPaintHandler() const noexcept {
        return FAfterPaintHandler;
    }
    void SetAfterPaintHandler(TNotifyEvent h) { FAfterPaintHandler = std::move(h); }
    [[nodiscard]] const TNotifyEvent& LoopHandler() const noexcept { return FLoopHandler; }
    void SetLoopHandler(TNotifyEvent h) { FLoopHandler = std::move(h); }
    [[nodiscard]] const TNotifyEvent& PaintEndHandler() const noexcept { return FPaintEndHandler; }
    void SetPaintEndHandler(TNotifyEvent h) { FPaintEndHandler = std::move(h); }

    // --- Pixel budget (model/GIFImage.cpp) ---
    /// The most pixels one frame's buffer may hold (default kDefaultMaxFramePixels).
    [[nodiscard]] std::int64_t MaxFramePixels() const noexcept { return FMaxFramePixels; }
    /// Negative values count as 0; buffers held already are not checked again.
    void SetMaxFramePixels(std::int64_t value) noexcept;
    /// The most pixels the buffers of all frames may hold together (default
    /// kDefaultMaxDocumentPixels).
    [[nodiscard]] std::int64_t MaxDocumentPixels() const noexcept { return FMaxDocumentPixels; }
    void SetMaxDocumentPixels(std::int64_t value) noexcept;
    /// The pixels the buffers of this document's frames hold now.
    [[nodiscard]] std::int64_t HeldPixels() const noexcept { return FHeldPixels; }
    /// Called by a frame before it allocates a buffer of count pixels: throws GIFException
    /// "Frame exceeds the pixel limit" or "Image exceeds the pixel limit" when the buffer
    /// would break the budget, and otherwise counts it as held.
    void ReservePixels(std::int64_t count);
    /// Called by a frame when a buffer of count pixels it reserved is freed (or never made).
    void ReleasePixels(std::int64_t count) noexcept;

    [[nodiscard]] std::string ClassName() const override { return "TGIFImage"; }

  protected:
    /// A bitmap target receives RenderedBitmap(); anything else raises the conversion error.
    /// (model/GIFImage.cpp)
    void AssignTo(TPersistent* dest) const override;

  private:
    // model/GIFImage.cpp
    void CopyDocument(const TGIFImage& source);
    void AssignPicture(const TPersistent* source);
    void SetCachedBitmap(std::unique_ptr<TBitmap> bitmap) noexcept;
    // display/PainterControl.cpp
    /// Under the ActivePainters lock: clears every listed painter's reference to this document.
    void DetachPainters() noexcept;

    bool FDrawingNow = false;
    bool FInPaletteQuery = false;
    std::unique_ptr<TGIFImageList> FFrames;
    std::unique_ptr<TGIFHeader> FDocumentHeader;
    TPaletteHandle FCachedPalette;
    std::unique_ptr<TGIFPainterList> FActivePainters;
    TRenderOptions FRenderOptions;
    TReductionMethod FReductionMethod;
    std::int32_t FPaletteBits;
    TDitherKind FDitherKind;
    TCompressionKind FCompressionKind;
    TGIFWarningEvent FWarningHandler;
    std::unique_ptr<TBitmap> FCachedBitmap;
    TGIFPainter* FDrawPainter = nullptr;
    std::uint8_t FPainterPriority;
    std::int32_t FAnimationSpeed;
    TColor FBackdropColor = clNone;
    TNotifyEvent FPaintStartHandler;
    TNotifyEvent FPaintHandler;
    TNotifyEvent FAfterPaintHandler;
    TNotifyEvent FLoopHandler;
    TNotifyEvent FPaintEndHandler;
    std::int64_t FMaxFramePixels;
    std::int64_t FMaxDocumentPixels;
    std::int64_t FHeldPixels = 0;  // the pixels of every buffer the frames hold, never below 0
    // MaxBitsPerPixel while SaveToStream runs: every frame without a local table asks for it,
    // and walking all frames for each would make writing quadratic in the frames.
    std::optional<int> FSavingBitsPerPixel;
    mutable std::recursive_mutex FRenderLock;
};
