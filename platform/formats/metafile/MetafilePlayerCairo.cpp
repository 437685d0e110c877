// The record player of our own for systems without a metafile player: EMF and WMF records
// drawn with cairo, text through FreeType faces that fontconfig picks for a Windows font name.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/formats/metafile/MetafilePlayer.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/LittleEndian.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The largest bitmap one record may carry, in pixels; larger ones are skipped.
constexpr std::int64_t kMaxRecordBitmapPixels = std::int64_t{16} << 20;
// The most points one record may draw (a 32-bit count is checked against the record first).
constexpr std::uint64_t kMaxPoints = std::uint64_t{1} << 24;

// ---- cairo handles ------------------------------------------------------------------------

struct SurfaceDeleter {
    // Gives back one reference. cairo frees the image when the last one goes, so a pattern that
    // still uses the surface keeps it alive beyond this call.
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};
struct PathDeleter {
    void operator()(cairo_path_t* p) const noexcept { cairo_path_destroy(p); }
};
struct FaceDeleter {
    void operator()(cairo_font_face_t* f) const noexcept { cairo_font_face_destroy(f); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const noexcept { cairo_pattern_destroy(p); }
};
struct FcPatternDeleter {
    void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};
using TSurface = std::shared_ptr<cairo_surface_t>;
using TContext = std::unique_ptr<cairo_t, ContextDeleter>;
using TPath = std::unique_ptr<cairo_path_t, PathDeleter>;
using TFace = std::unique_ptr<cairo_font_face_t, FaceDeleter>;
using TPattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// cairo_image_surface_create does not return null; on failure it hands back a surface in an error
// state, so the status is what has to be tested. The handle is shared because a pattern brush is
// copied by value into the object table, the current state and the saved states, and these copies
// refer to one tile.
TSurface MakeSurface(cairo_format_t format, int width, int height) {
    TSurface surface(cairo_image_surface_create(format, width, height), SurfaceDeleter{});
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw EOutOfMemory(PlatformMessages::kOutOfMemory);
    return surface;
}

// ---- one record's bytes -------------------------------------------------------------------

/// A record as the handlers see it: reads at offsets the dispatcher has checked against the
/// record's minimum size, or that the handler checks with Has first.
class TRecordView {
  public:
    // Holds a view, not a copy, so the record's bytes must outlive it. An empty view is allowed:
    // UsePath and OnEmfSelectClipPath pass one to OnEmfEndPath, which does not read it.
    explicit TRecordView(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}
    [[nodiscard]] std::size_t Size() const noexcept { return FBytes.size(); }
    // The order of the two tests keeps the arithmetic from wrapping: the subtraction is reached
    // once at is known to lie within the record. With 20 bytes, at 16 and count 8 the second test
    // is 8 <= 4 and fails. Written as at + count, a huge count from the file could overflow and
    // pass.
    [[nodiscard]] bool Has(std::uint64_t at, std::uint64_t count) const noexcept {
        return at <= FBytes.size() && count <= FBytes.size() - at;
    }
    [[nodiscard]] std::uint32_t U32(std::size_t at) const { return LoadU32LE(Checked(at, 4)); }
    [[nodiscard]] std::int32_t I32(std::size_t at) const {
        return static_cast<std::int32_t>(U32(at));
    }
    [[nodiscard]] std::uint16_t U16(std::size_t at) const { return LoadU16LE(Checked(at, 2)); }
    [[nodiscard]] std::int16_t I16(std::size_t at) const {
        return static_cast<std::int16_t>(U16(at));
    }
    [[nodiscard]] std::uint8_t U8(std::size_t at) const { return *Checked(at, 1); }
    // memcpy moves the bits into a float without breaking the aliasing rules. An infinity or a NaN
    // becomes 0, so that it cannot spread through the world matrix into the coordinates of later
    // records.
    [[nodiscard]] float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? value : 0.0f;
    }
    // An empty span at the very end of the record is allowed, since Has(Size(), 0) is true. A span
    // that reaches further throws, and Play goes on with the next record.
    [[nodiscard]] std::span<const std::uint8_t> Bytes(std::size_t at, std::size_t count) const {
        if (!Has(at, count)) throw std::out_of_range("record");
        return FBytes.subspan(at, count);
    }

  private:
    // The one gate behind the single-field readers above. For the fixed fields Play's test of the
    // minimum size has already made sure that it passes; offsets computed from the file's counts
    // depend on it.
    [[nodiscard]] const std::uint8_t* Checked(std::size_t at, std::size_t count) const {
        // A handler reading past its record is a fault of ours: the record is dropped.
        if (!Has(at, count)) throw std::out_of_range("record");
        return FBytes.data() + at;
    }
    std::span<const std::uint8_t> FBytes;
};

// ---- drawing objects ----------------------------------------------------------------------

enum : std::uint32_t {
    kPsSolid = 0,
    kPsDash = 1,
    kPsDot = 2,
    kPsDashDot = 3,
    kPsDashDotDot = 4,
    kPsNull = 5,
    // A pen style packs several fields into one word: the line style in bits 0 to 3, the end cap
    // in bits 8 to 11, the join in bits 12 to 15 and the geometric flag above them. 0x00011201 is
    // a geometric dashed pen with flat caps and bevel joins.
    kPsStyleMask = 0x0F,
    kPsEndCapMask = 0x0F00,
    kPsEndCapSquare = 0x0100,
    kPsEndCapFlat = 0x0200,
    kPsJoinMask = 0xF000,
    kPsJoinBevel = 0x1000,
    kPsJoinMiter = 0x2000,
    kPsGeometric = 0x00010000,
};

// The values are those the brush records store, so the handlers copy them without a table. The DIB
// pattern style is set by the handlers that build a tile; the plain brush handlers turn a style
// other than solid, null or hatched into solid.
enum : std::uint32_t {
    kBsSolid = 0,
    kBsNull = 1,
    kBsHatched = 2,
    kBsPattern = 3,
    kBsDibPattern = 5
};

// A cosmetic pen is drawn one device pixel wide whatever Width says. Otherwise Width is multiplied
// by DeviceScale when the pen is applied, with one pixel as the least. The defaults make the thin
// solid black pen that a fresh state and SelectStock(7) use.
struct TPenObject {
    std::uint32_t Style = kPsSolid;
    double Width = 0;  // logical units; 0 draws one device pixel
    TColor Color = clBlack;
    bool Cosmetic = true;
};

// Pattern stays null when the bitmap could not be used; ApplyBrush then paints with Color instead.
struct TBrushObject {
    std::uint32_t Style = kBsSolid;
    TColor Color = clWhite;
    std::uint32_t Hatch = 0;
    TSurface Pattern;  // pattern brushes: the tile, device pixels
};

// Height keeps its sign from the file, because DrawText tells em size from cell height by it.
// Width 0 leaves the face its own proportions. Face is UTF-8 whichever kind of record it came
// from.
struct TFontObject {
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    std::int32_t Escapement = 0;
    std::int32_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::uint8_t CharSet = 0;
    std::string Face;
};

/// A region as rectangles (EMF: reference-device pixels; WMF: logical units).
struct TRegionObject {
    // An entry is left, top, right, bottom. The drawing and clipping code turns it into a corner
    // plus the differences right - left and bottom - top.
    std::vector<std::array<double, 4>> Rects;
};

using TObject = std::variant<std::monostate, TPenObject, TBrushObject, TFontObject, TRegionObject>;

struct TPointD {
    double X = 0;
    double Y = 0;
};

/// The state SaveDC keeps and RestoreDC brings back (the clip lives in cairo's own state).
struct TDCState {
    // Pen, brush and font are copies and not indices into the object table, so deleting or
    // overwriting a table slot does not change what is selected.
    TPenObject Pen;
    TBrushObject Brush;
    TFontObject Font;
    TColor BkColor = clWhite;
    TColor TextColor = clBlack;
    std::uint32_t BkMode = 2;  // OPAQUE
    std::uint32_t TextAlign = 0;
    std::uint32_t PolyFillMode = 1;  // ALTERNATE
    std::uint32_t Rop2 = 13;         // R2_COPYPEN
    std::uint32_t MapMode = 1;       // MM_TEXT
    TPointD WindowOrg{0, 0};
    // Only the ratio of viewport to window extent enters the scale, so 1 to 1 means a scale of 1
    // until a record sets other values.
    TPointD WindowExt{1, 1};
    TPointD ViewportOrg{0, 0};
    TPointD ViewportExt{1, 1};
    // The WMF table has no record that touches this, so for a WMF it stays the identity.
    cairo_matrix_t World{1, 0, 0, 1, 0, 0};
    // Kept in logical units: when the mapping changes between two line records, the point moves on
    // the page along with it.
    TPointD Current{0, 0};
    bool Clockwise = false;
    double MiterLimit = 10;
};

// Clears the top byte and leaves the three colour bytes, so 0x02112233 becomes 0x112233.
// DibSurface compares such a value with pixel colours, where a leftover top byte would spoil the
// match.
TColor ColorRef(std::uint32_t value) { return value & 0x00FFFFFF; }

// cairo takes channels from 0 to 1, so 255 becomes 1.0 and 128 about 0.502. The call replaces
// whatever pattern was the source before.
void SetColor(cairo_t* cr, TColor color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

// A 1252 code page byte as Unicode: the ANSI text of WMF and EMR_EXTTEXTOUTA.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks one to four bytes by the size of the code point: U+20AC takes the three-byte branch and
// gives E2 82 AC. Surrogates are not filtered here; the callers turn them into U+FFFD first, since
// cairo refuses a string that is not valid UTF-8.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// Text as code points: one per character of the record, so that spacing arrays line up.
std::vector<std::uint32_t> DecodeUtf16(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> out;
    out.reserve(bytes.size() / 2);
    // Testing i + 1 leaves out an odd last byte instead of reading beyond the span.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = LoadU16LE(bytes.data() + i);
        // A lone surrogate becomes the replacement character; pairs stay two characters for
        // the spacing array but draw as one.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out.push_back(c);
    }
    return out;
}

// Only the bytes 0x80 to 0x9F need the table; the others are their own code point. 0x80 becomes
// U+20AC and 0xE4 stays U+00E4. One byte gives one entry, which keeps the record's spacing array
// in step with the text.
std::vector<std::uint32_t> DecodeAnsi(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes)
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    return out;
}

/// The average character width of a face at size 1: the OS/2 table's, or the advance of "x"
/// for a font without one. Measured on a scaled font of its own, since locking the FreeType
/// face changes its size.
double AverageWidth(cairo_font_face_t* face) {
    // Size 1 under an identity matrix makes the result a fraction of the em, so DrawText can
    // relate it to any font size.
    cairo_matrix_t size;
    cairo_matrix_init_scale(&size, 1, 1);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
        cairo_font_options_create(), cairo_font_options_destroy);
    // With hinted metrics the advance could be rounded to whole pixels, and at size 1 a width of
    // 0.5 would turn into 0 or 1.
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    std::unique_ptr<cairo_scaled_font_t, decltype(&cairo_scaled_font_destroy)> scaled(
        cairo_scaled_font_create(face, &size, &identity, options.get()), cairo_scaled_font_destroy);
    cairo_scaled_font_t* font = scaled.get();
    double average = 0;
    // The lock has to be paired with the unlock below before cairo measures with this font again.
    // When no face can be had, the average stays 0 and the advance of "x" is taken further down.
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(font); ft != nullptr) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        // xAvgCharWidth is in font units: 1100 in a face of 2048 units per em gives about 0.537. A
        // table with a zero or negative width is passed over.
        if (os2 != nullptr && ft->units_per_EM > 0 && os2->xAvgCharWidth > 0)
            average = static_cast<double>(os2->xAvgCharWidth) / ft->units_per_EM;
        cairo_ft_scaled_font_unlock_face(font);
    }
    if (average <= 0) {
        cairo_text_extents_t x;
        cairo_scaled_font_text_extents(font, "x", &x);
        average = x.x_advance;
    }
    return average;
}

// ---- the player ---------------------------------------------------------------------------

class TCairoPlayer {
  public:
    TCairoPlayer(std::span<const std::uint8_t> bytes, const TMetafileHeader& header, cairo_t* cr,
                 const TRect& rect, const TRect& clip);
    void Play();

  private:
    using THandler = void (TCairoPlayer::*)(const TRecordView&);
    // One row of a dispatch table. MinSize lets Play refuse a short record before the handler
    // runs, so handlers read their fixed fields without further tests. Parts of variable length,
    // such as points, bitmaps and text, still have to be checked with Has.
    struct TEntry {
        std::uint32_t Type;
        std::uint32_t MinSize;  // bytes, size fields included
        THandler Handler;
    };
    static const std::vector<TEntry>& EmfTable();
    static const std::vector<TEntry>& WmfTable();

    // Coordinates.
    [[nodiscard]] cairo_matrix_t PageMatrix() const;
    [[nodiscard]] cairo_matrix_t LogicalToDevice() const;
    [[nodiscard]] double DeviceScale() const;
    [[nodiscard]] bool Flipped() const;
    void UseLogical(bool strokeOffset);
    // Puts cairo into device pixels. Points already on the current path stay where they are, since
    // cairo transforms them when they are added. The drawing code relies on that: it adds points
    // in logical units and fills or strokes in device pixels.
    void UseDevice() { cairo_identity_matrix(FCr); }

    // Drawing with the selected pen and brush.
    template <typename Emit>
    void Shape(Emit emit, bool fill, bool stroke);
    /// An ellipse in the box, filled and outlined.
    void Ellipse(double l, double t, double rt, double b);
    /// A rectangle, filled and outlined.
    void Rectangle(double l, double t, double rt, double b);
    /// A line from the current position to to (in a path: continuing it), which then becomes
    /// the current position.
    void LineTo(const TPointD& to);
    /// A rectangle with rounded corners (corner ellipse of the given width and height), filled
    /// and outlined; without corners a plain rectangle.
    void RoundRect(double left, double top, double right, double bottom, double cornerWidth,
                   double cornerHeight);
    void ApplyPen();
    bool ApplyBrush(const TBrushObject& brush);
    [[nodiscard]] bool PenVisible() const { return (FState.Pen.Style & kPsStyleMask) != kPsNull; }
    [[nodiscard]] bool BrushVisible() const { return FState.Brush.Style != kBsNull; }
    void ApplyRop2(TColor& color);
    void FillRectDevice(double x0, double y0, double x1, double y1, TColor color);
    void EmitArc(double l, double t, double r, double b, double xs, double ys, double xe, double ye,
                 bool moveToStart);
    void ArcShape(const TRecordView& r, std::size_t at, int kind, bool wmf);
    void DrawText(double x, double y, const std::vector<std::uint32_t>& text, std::uint32_t options,
                  std::optional<std::array<double, 4>> rect, const std::vector<double>& dx,
                  const std::vector<double>& dy);
    cairo_font_face_t* FaceFor(const TFontObject& font);
    void ClipRect(double l, double t, double r, double b, bool exclude);
    void ClipRegion(const TRegionObject* region, std::uint32_t mode, bool logical);
    void ResetClip();
    void DrawDib(std::span<const std::uint8_t> bmi, std::span<const std::uint8_t> bits,
                 std::uint32_t usage, double xDest, double yDest, double cxDest, double cyDest,
                 double xSrc, double ySrc, double cxSrc, double cySrc, std::uint32_t rop,
                 bool bottomUpOrigin, std::optional<TColor> transparent, double alpha);
    void PatBlt(double x, double y, double w, double h, std::uint32_t rop);
    TSurface DibSurface(std::span<const std::uint8_t> bmi, std::span<const std::uint8_t> bits,
                        std::int32_t& height, std::optional<TColor> transparent);

    // Objects.
    void StoreObject(std::uint32_t index, TObject object);
    void StoreWmfObject(TObject object);
    void SelectObject(std::uint32_t index);
    void SelectStock(std::uint32_t index);
    void DeleteObject(std::uint32_t index);
    void SelectValue(const TObject& object);

    void SaveDC();
    void RestoreDC(std::int32_t which);

    // EMF handlers.
    void EmfPoly(const TRecordView& r, bool small, int kind);
    void EmfPolyPoly(const TRecordView& r, bool small, bool closed);
    // The wrappers fix the parameters of the shared code, because the table holds member pointers
    // that take nothing but the record. The bool chooses 16-bit or 32-bit points, and the number
    // is the kind explained in EmfPoly.
    void OnEmfPolyBezier(const TRecordView& r) { EmfPoly(r, false, 0); }
    void OnEmfPolygon(const TRecordView& r) { EmfPoly(r, false, 1); }
    void OnEmfPolyline(const TRecordView& r) { EmfPoly(r, false, 2); }
    void OnEmfPolyBezierTo(const TRecordView& r) { EmfPoly(r, false, 3); }
    void OnEmfPolylineTo(const TRecordView& r) { EmfPoly(r, false, 4); }
    void OnEmfPolyBezier16(const TRecordView& r) { EmfPoly(r, true, 0); }
    void OnEmfPolygon16(const TRecordView& r) { EmfPoly(r, true, 1); }
    void OnEmfPolyline16(const TRecordView& r) { EmfPoly(r, true, 2); }
    void OnEmfPolyBezierTo16(const TRecordView& r) { EmfPoly(r, true, 3); }
    void OnEmfPolylineTo16(const TRecordView& r) { EmfPoly(r, true, 4); }
    void OnEmfPolyPolyline(const TRecordView& r) { EmfPolyPoly(r, false, false); }
    void OnEmfPolyPolygon(const TRecordView& r) { EmfPolyPoly(r, false, true); }
    void OnEmfPolyPolyline16(const TRecordView& r) { EmfPolyPoly(r, true, false); }
    void OnEmfPolyPolygon16(const TRecordView& r) { EmfPolyPoly(r, true, true); }
    void OnEmfPolyDraw(const TRecordView& r);
    void OnEmfSetWindowExt(const TRecordView& r);
    void OnEmfSetWindowOrg(const TRecordView& r);
    void OnEmfSetViewportExt(const TRecordView& r);
    void OnEmfSetViewportOrg(const TRecordView& r);
    void OnEmfScaleViewportExt(const TRecordView& r);
    void OnEmfScaleWindowExt(const TRecordView& r);
    void OnEmfSetPixel(const TRecordView& r);
    void OnEmfSetMapMode(const TRecordView& r);
    void OnEmfSetBkMode(const TRecordView& r) { FState.BkMode = r.U32(8); }
    void OnEmfSetPolyFillMode(const TRecordView& r) { FState.PolyFillMode = r.U32(8); }
    void OnEmfSetRop2(const TRecordView& r) { FState.Rop2 = r.U32(8); }
    void OnEmfSetTextAlign(const TRecordView& r) { FState.TextAlign = r.U32(8); }
    void OnEmfSetTextColor(const TRecordView& r) { FState.TextColor = ColorRef(r.U32(8)); }
    void OnEmfSetBkColor(const TRecordView& r) { FState.BkColor = ColorRef(r.U32(8)); }
    // 2 is AD_CLOCKWISE; other values count as counter-clockwise.
    void OnEmfSetArcDirection(const TRecordView& r) { FState.Clockwise = r.U32(8) == 2; }
    void OnEmfSetMiterLimit(const TRecordView& r);
    void OnEmfMoveTo(const TRecordView& r);
    void OnEmfLineTo(const TRecordView& r);
    void OnEmfExcludeClipRect(const TRecordView& r);
    void OnEmfIntersectClipRect(const TRecordView& r);
    void OnEmfSaveDC(const TRecordView&) { SaveDC(); }
    void OnEmfRestoreDC(const TRecordView& r) { RestoreDC(r.I32(8)); }
    void OnEmfSetWorldTransform(const TRecordView& r);
    void OnEmfModifyWorldTransform(const TRecordView& r);
    void OnEmfSelectObject(const TRecordView& r) { SelectObject(r.U32(8)); }
    void OnEmfDeleteObject(const TRecordView& r) { DeleteObject(r.U32(8)); }
    void OnEmfCreatePen(const TRecordView& r);
    void OnEmfExtCreatePen(const TRecordView& r);
    void OnEmfCreateBrush(const TRecordView& r);
    void OnEmfCreateDibBrush(const TRecordView& r);
    void OnEmfCreateFont(const TRecordView& r);
    void OnEmfAngleArc(const TRecordView& r);
    void OnEmfEllipse(const TRecordView& r);
    void OnEmfRectangle(const TRecordView& r);
    void OnEmfRoundRect(const TRecordView& r);
    void OnEmfArc(const TRecordView& r) { ArcShape(r, 8, 0, false); }
    void OnEmfChord(const TRecordView& r) { ArcShape(r, 8, 1, false); }
    void OnEmfPie(const TRecordView& r) { ArcShape(r, 8, 2, false); }
    void OnEmfArcTo(const TRecordView& r) { ArcShape(r, 8, 3, false); }
    void OnEmfBeginPath(const TRecordView&);
    void OnEmfEndPath(const TRecordView&);
    void OnEmfCloseFigure(const TRecordView&);
    void OnEmfFillPath(const TRecordView&) { UsePath(true, false); }
    void OnEmfStrokeAndFillPath(const TRecordView&) { UsePath(true, true); }
    void OnEmfStrokePath(const TRecordView&) { UsePath(false, true); }
    void OnEmfAbortPath(const TRecordView&);
    void OnEmfSelectClipPath(const TRecordView& r);
    void OnEmfExtSelectClipRgn(const TRecordView& r);
    void OnEmfFillRgn(const TRecordView& r);
    void OnEmfPaintRgn(const TRecordView& r);
    void OnEmfBitBlt(const TRecordView& r);
    void OnEmfStretchBlt(const TRecordView& r);
    void OnEmfSetDIBitsToDevice(const TRecordView& r);
    void OnEmfStretchDIBits(const TRecordView& r);
    void OnEmfAlphaBlend(const TRecordView& r);
    void OnEmfTransparentBlt(const TRecordView& r);
    void OnEmfGradientFill(const TRecordView& r);
    void OnEmfExtTextOut(const TRecordView& r, bool wide);
    void OnEmfExtTextOutA(const TRecordView& r) { OnEmfExtTextOut(r, false); }
    void OnEmfExtTextOutW(const TRecordView& r) { OnEmfExtTextOut(r, true); }
    void UsePath(bool fill, bool stroke);
    [[nodiscard]] std::optional<TRegionObject> ReadRegionData(const TRecordView& r, std::size_t at,
                                                              std::size_t size) const;

    // WMF handlers (parameters are 16-bit words after the 6-byte record head).
    void OnWmfSetBkColor(const TRecordView& r) { FState.BkColor = ColorRef(r.U32(6)); }
    // The first parameter lies at byte 6 here and at byte 8 in the EMF handlers, because a WMF
    // record starts with a 32-bit size and a 16-bit function, an EMF record with two 32-bit
    // fields.
    void OnWmfSetBkMode(const TRecordView& r) { FState.BkMode = r.U16(6); }
    void OnWmfSetRop2(const TRecordView& r) { FState.Rop2 = r.U16(6); }
    void OnWmfSetPolyFillMode(const TRecordView& r) { FState.PolyFillMode = r.U16(6); }
    void OnWmfSetTextColor(const TRecordView& r) { FState.TextColor = ColorRef(r.U32(6)); }
    void OnWmfSetTextAlign(const TRecordView& r) { FState.TextAlign = r.U16(6); }
    void OnWmfSetWindowOrg(const TRecordView& r);
    void OnWmfSetWindowExt(const TRecordView& r);
    void OnWmfOffsetWindowOrg(const TRecordView& r);
    void OnWmfScaleWindowExt(const TRecordView& r);
    void OnWmfMoveTo(const TRecordView& r);
    void OnWmfLineTo(const TRecordView& r);
    void OnWmfExcludeClipRect(const TRecordView& r);
    void OnWmfIntersectClipRect(const TRecordView& r);
    void OnWmfArc(const TRecordView& r) { ArcShape(r, 6, 0, true); }
    void OnWmfChord(const TRecordView& r) { ArcShape(r, 6, 1, true); }
    void OnWmfPie(const TRecordView& r) { ArcShape(r, 6, 2, true); }
    void OnWmfEllipse(const TRecordView& r);
    void OnWmfRectangle(const TRecordView& r);
    void OnWmfRoundRect(const TRecordView& r);
    void OnWmfPatBlt(const TRecordView& r);
    void OnWmfSaveDC(const TRecordView&) { SaveDC(); }
    void OnWmfRestoreDC(const TRecordView& r) { RestoreDC(r.I16(6)); }
    void OnWmfSetPixel(const TRecordView& r);
    void OnWmfTextOut(const TRecordView& r);
    void OnWmfExtTextOut(const TRecordView& r);
    void OnWmfPolygon(const TRecordView& r) { WmfPoly(r, true); }
    void OnWmfPolyline(const TRecordView& r) { WmfPoly(r, false); }
    void WmfPoly(const TRecordView& r, bool closed);
    void OnWmfPolyPolygon(const TRecordView& r);
    void OnWmfSelectObject(const TRecordView& r) { SelectObject(r.U16(6)); }
    void OnWmfDeleteObject(const TRecordView& r);
    void OnWmfSelectClipRegion(const TRecordView& r);
    void OnWmfFillRegion(const TRecordView& r);
    void OnWmfPaintRegion(const TRecordView& r);
    void OnWmfCreatePen(const TRecordView& r);
    void OnWmfCreateBrush(const TRecordView& r);
    void OnWmfCreateDibBrush(const TRecordView& r);
    void OnWmfCreateFont(const TRecordView& r);
    void OnWmfCreateRegion(const TRecordView& r);
    // The palette itself is not kept, but it has to take a slot: later records name objects by
    // slot number, and without the empty entry the objects after it would be off by one.
    void OnWmfCreatePalette(const TRecordView&) { StoreWmfObject(std::monostate{}); }
    // Stores the default solid white brush, which keeps the slot numbers of later objects right
    // and gives selecting it an effect.
    void OnWmfCreatePatternBrush(const TRecordView&) { StoreWmfObject(TBrushObject{}); }
    void OnWmfDibBitBlt(const TRecordView& r);
    void OnWmfDibStretchBlt(const TRecordView& r);
    void OnWmfStretchDib(const TRecordView& r);
    void OnWmfSetDIBitsToDevice(const TRecordView& r);

    // Bytes, header and cairo context belong to the caller and must outlive the player;
    // PlayMetafile holds them until the player is gone.
    std::span<const std::uint8_t> FBytes;
    const TMetafileHeader& FHeader;
    cairo_t* FCr;
    TRect FRect;  // the picture's rectangle on the surface
    // For an EMF this takes reference-device pixels to surface pixels. For a WMF it stays the
    // identity, as the viewport is already the picture's rectangle there.
    cairo_matrix_t FInit{1, 0, 0, 1, 0, 0};
    bool FWmf;
    TDCState FState;
    // SaveDC pushes here and calls cairo_save, RestoreDC undoes both, so the clip kept by cairo
    // and the state kept here go back together.
    std::vector<TDCState> FSaved;
    // The size is fixed by the constructor. A monostate entry is an empty slot, and selecting one
    // changes nothing.
    std::vector<TObject> FObjects;
    // WMF objects take the lowest free slot: freed slots wait here, never-used ones follow.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> FFreeSlots;
    // The first slot not handed out so far. The slots below it have been used at least once.
    std::uint32_t FNextSlot = 0;
    // While this is set, Shape adds to cairo's current path instead of painting. The path under
    // construction lives in cairo until OnEmfEndPath copies it out.
    bool FInPath = false;
    // The finished path in device pixels, so that a change of mapping between ending and using it
    // does not move it.
    TPath FPath;
    // Owns the faces. FaceFor hands out bare pointers to them, which are valid as long as the
    // player exists.
    std::map<std::string, TFace> FFaces;
};

// Sets up the mapping, the object table and the outer clip. rect is in target pixels, while the
// surface begins at the corner of clip, so FRect is rect moved by that corner. A rect from 10 to
// 110 with a clip that begins at 30 gives an FRect from -20 to 80, and what lies left of 0 falls
// off the surface.
TCairoPlayer::TCairoPlayer(std::span<const std::uint8_t> bytes, const TMetafileHeader& header,
                           cairo_t* cr, const TRect& rect, const TRect& clip)
    : FBytes(bytes),
      FHeader(header),
      FCr(cr),
      FRect(Rect(rect.Left - clip.Left, rect.Top - clip.Top, rect.Right - clip.Left,
                 rect.Bottom - clip.Top)),
      FWmf(header.Kind == TMetafileKind::Windows) {
    // The header's count comes from the file, so it is held between 1 and the reader's limit
    // before it decides an allocation.
    const std::uint32_t slots =
        std::min(std::max<std::uint32_t>(header.Handles, 1), MetafileLimits::kMaxHandles);
    FObjects.resize(slots);
    if (FWmf) {
        // The window the records draw in is stretched over the picture's rectangle.
        FState.MapMode = 8;  // MM_ANISOTROPIC
        // Without a placeable header the window stays 1 by 1 until the records set it. The WMF
        // table has no entry that changes the mapping mode or the viewport, so the stretch set up
        // here holds for the whole picture.
        if (header.Placeable) {
            FState.WindowOrg = {static_cast<double>(header.Box.Left),
                                static_cast<double>(header.Box.Top)};
            FState.WindowExt = {static_cast<double>(header.Box.Right - header.Box.Left),
                                static_cast<double>(header.Box.Bottom - header.Box.Top)};
        }
        FState.ViewportOrg = {static_cast<double>(FRect.Left), static_cast<double>(FRect.Top)};
        FState.ViewportExt = {static_cast<double>(FRect.Width()),
                              static_cast<double>(FRect.Height())};
    } else {
        // The frame, in reference-device pixels, is stretched over the picture's rectangle.
        const double pxPerMmX =
            static_cast<double>(header.DevicePixelsX) / header.DeviceMillimetresX;
        const double pxPerMmY =
            static_cast<double>(header.DevicePixelsY) / header.DeviceMillimetresY;
        // The frame is in hundredths of a millimetre. A right edge of 2540 on a device of 1920
        // pixels over 508 mm comes to 25.4 x 3.78 = 96 pixels; with the left edge at 0 and an
        // FRect 192 wide, sx is then 2.
        const double left = header.Frame.Left * pxPerMmX / 100.0;
        const double top = header.Frame.Top * pxPerMmY / 100.0;
        // The cast comes before the subtraction, so frame edges that lie far apart cannot overflow
        // 32 bits.
        const double width =
            (static_cast<double>(header.Frame.Right) - header.Frame.Left) * pxPerMmX / 100.0;
        const double height =
            (static_cast<double>(header.Frame.Bottom) - header.Frame.Top) * pxPerMmY / 100.0;
        const double sx = FRect.Width() / width;
        const double sy = FRect.Height() / height;
        // The offsets bring the frame's corner to FRect's corner: x = left gives left * sx +
        // FRect.Left - left * sx, which is FRect.Left.
        cairo_matrix_init(&FInit, sx, 0, 0, sy, FRect.Left - left * sx, FRect.Top - top * sy);
    }
    // A picture stays within its rectangle.
    cairo_rectangle(FCr, FRect.Left, FRect.Top, FRect.Width(), FRect.Height());
    // Set before a record can save the state, so it is the outermost clip. ResetClip has to set it
    // again, because cairo_reset_clip drops this one too.
    cairo_clip(FCr);
    // The system's player draws without smoothing; so do we, except for text.
    cairo_set_antialias(FCr, CAIRO_ANTIALIAS_NONE);
    // Font sizes are measured at size 1: metrics rounded to whole pixels would be nonsense.
    std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
        cairo_font_options_create(), cairo_font_options_destroy);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(FCr, options.get());
}

// Goes through the records once and in order, since they build on the state that earlier ones
// left. A handler gives up by returning or by one of the exceptions caught below, and the loop
// then carries on with the next record.
void TCairoPlayer::Play() {
    // Dispatch by the type's low byte (WMF functions are unique in it; EMF types fit a byte).
    std::array<const TEntry*, 256> lookup{};
    for (const TEntry& entry : FWmf ? WmfTable() : EmfTable()) lookup[entry.Type & 0xFF] = &entry;
    TMetafileRecords records(FBytes, FHeader);
    TMetafileRecord record;
    while (records.Next(record)) {
        // The low byte only finds a candidate. Comparing the whole type afterwards turns away a
        // record that shares the byte, such as function 0x0301 against the entry for 0x0201.
        const TEntry* entry = lookup[record.Type & 0xFF];
        if (entry == nullptr || entry->Type != record.Type) continue;  // not understood
        if (record.Bytes.size() < entry->MinSize) continue;            // damaged: skipped
        try {
            (this->*entry->Handler)(TRecordView(record.Bytes));
        } catch (const std::out_of_range&) {
            // A field the record does not hold: the record is skipped.
        } catch (const EInvalidGraphic&) {
            // A bitmap inside a record that the bitmap reader refuses.
        } catch (const EReadError&) {
        }
        // A cairo context in an error state ignores further drawing and does not recover, so there
        // is nothing to gain from playing on.
        if (cairo_status(FCr) != CAIRO_STATUS_SUCCESS) break;
    }
    while (!FSaved.empty()) RestoreDC(-1);
}

// ---- coordinates --------------------------------------------------------------------------

cairo_matrix_t TCairoPlayer::PageMatrix() const {
    // The step from logical to page units alone: page = (logical - WindowOrg) * scale +
    // ViewportOrg. With window origin 100, window extent 1000, viewport origin 0 and viewport
    // extent 500, a logical x of 300 lands at 100. Modes 2 to 6 have y growing upwards, hence
    // their negative sy.
    const TDCState& s = FState;
    double sx = 1;
    double sy = 1;
    const double pxPerMmX =
        FWmf ? 96.0 / 25.4
             : static_cast<double>(FHeader.DevicePixelsX) / FHeader.DeviceMillimetresX;
    const double pxPerMmY =
        FWmf ? 96.0 / 25.4
             : static_cast<double>(FHeader.DevicePixelsY) / FHeader.DeviceMillimetresY;
    switch (s.MapMode) {
        case 2:  // MM_LOMETRIC, 0.1 mm
            // At 96 pixels per inch there are about 3.78 pixels to a millimetre, so one unit is
            // about 0.378 pixel.
            sx = pxPerMmX / 10;
            sy = -pxPerMmY / 10;
            break;
        case 3:  // MM_HIMETRIC, 0.01 mm
            sx = pxPerMmX / 100;
            sy = -pxPerMmY / 100;
            break;
        case 4:  // MM_LOENGLISH, 0.01 inch
            // A hundredth of an inch is 0.254 mm.
            sx = pxPerMmX * 0.254;
            sy = -pxPerMmY * 0.254;
            break;
        case 5:  // MM_HIENGLISH, 0.001 inch
            sx = pxPerMmX * 0.0254;
            sy = -pxPerMmY * 0.0254;
            break;
        case 6:  // MM_TWIPS
            // There are 1440 twips to an inch of 25.4 mm; at 96 pixels per inch, 15 units make one
            // pixel.
            sx = pxPerMmX * 25.4 / 1440;
            sy = -pxPerMmY * 25.4 / 1440;
            break;
        case 7:  // MM_ISOTROPIC
        case 8:  // MM_ANISOTROPIC
            // A window extent of 0 would divide by zero, and the scale then stays 1. Negative
            // extents are valid and mirror their axis.
            if (s.WindowExt.X != 0 && s.WindowExt.Y != 0) {
                sx = s.ViewportExt.X / s.WindowExt.X;
                sy = s.ViewportExt.Y / s.WindowExt.Y;
                if (s.MapMode == 7) {
                    // Units stay square: both axes take the smaller scale, each with its own sign.
                    // 2 and -3 become 2 and -2.
                    const double m = std::min(std::abs(sx), std::abs(sy));
                    sx = std::copysign(m, sx);
                    sy = std::copysign(m, sy);
                }
            }
            break;
        default:
            break;
    }
    cairo_matrix_t page;
    cairo_matrix_init(&page, sx, 0, 0, sy, s.ViewportOrg.X - s.WindowOrg.X * sx,
                      s.ViewportOrg.Y - s.WindowOrg.Y * sy);
    return page;
}

cairo_matrix_t TCairoPlayer::LogicalToDevice() const {
    // cairo_matrix_multiply applies its first argument first, so a point passes through the world
    // transform, then the page mapping, then FInit. The product is formed anew on each call, so a
    // change of state needs no cache to be renewed.
    const cairo_matrix_t page = PageMatrix();
    cairo_matrix_t worldPage;
    cairo_matrix_multiply(&worldPage, &FState.World, &page);
    cairo_matrix_t full;
    cairo_matrix_multiply(&full, &worldPage, &FInit);
    return full;
}

// The square root of the factor by which areas grow: one number for pen widths even if the axes
// scale differently. Scales of 2 and 8 give 4, and a rotation does not change the result.
double TCairoPlayer::DeviceScale() const {
    const cairo_matrix_t m = LogicalToDevice();
    return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
}

// A negative determinant means that the mapping mirrors the picture, as the modes with upward y
// do. A turn that is clockwise in logical units is then counter-clockwise on the surface.
bool TCairoPlayer::Flipped() const {
    const cairo_matrix_t m = LogicalToDevice();
    return m.xx * m.yy - m.xy * m.yx < 0;
}

void TCairoPlayer::UseLogical(bool strokeOffset) {
    cairo_matrix_t m = LogicalToDevice();
    // A one-pixel line through pixel centres: the system's pixel n covers [n, n + 1).
    if (strokeOffset) {
        // x0 and y0 are added after scaling, so this is half a device pixel whatever the scale.
        m.x0 += 0.5;
        m.y0 += 0.5;
    }
    // A matrix that cannot be inverted would put cairo in an error state for good.
    if (std::abs(m.xx * m.yy - m.xy * m.yx) < 1e-12 ||
        !std::isfinite(m.xx + m.yy + m.x0 + m.y0 + m.xy + m.yx)) {
        // A tiny scale that can still be inverted takes its place: the figure shrinks a
        // millionfold towards the surface's origin, and the records after it can draw as usual.
        cairo_matrix_init(&m, 1e-6, 0, 0, 1e-6, 0, 0);
    }
    cairo_set_matrix(FCr, &m);
}

// ---- pens and brushes ---------------------------------------------------------------------

void TCairoPlayer::ApplyRop2(TColor& color) {
    // Begins with plain painting, so that an operator left by an earlier figure does not carry
    // over. The raster operations combine bits; a cairo blend operator stands for some of them
    // here, and modes without a case paint as R2_COPYPEN does. The caller's colour is changed in
    // place for the modes that ignore it.
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
    switch (FState.Rop2) {
        case 1:  // R2_BLACK
            color = clBlack;
            break;
        case 16:  // R2_WHITE
            color = clWhite;
            break;
        case 6:  // R2_NOT
            // DIFFERENCE gives |source - destination| per channel. With a white source that is 1 -
            // destination, an inversion: 0.2 becomes 0.8.
            color = clWhite;
            cairo_set_operator(FCr, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case 7:  // R2_XORPEN
            // In a channel where either side is 0 or 255 this gives the same value as a bitwise
            // XOR.
            cairo_set_operator(FCr, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case 9:  // R2_MASKPEN
            // With black or white on either side this matches a bitwise AND: black gives black,
            // and white leaves the other colour.
            cairo_set_operator(FCr, CAIRO_OPERATOR_MULTIPLY);
            break;
        case 15:  // R2_MERGEPEN
            cairo_set_operator(FCr, CAIRO_OPERATOR_LIGHTEN);
            break;
        default:
            break;
    }
}

// Loads the selected pen into cairo: colour, operator, width, caps, joins and dashes. Width and
// dashes are meant in device pixels, so UseDevice has to come before the stroke, as Shape and
// UsePath do; under the logical matrix cairo would scale them a second time.
void TCairoPlayer::ApplyPen() {
    const TPenObject& pen = FState.Pen;
    TColor color = pen.Color;
    ApplyRop2(color);
    SetColor(FCr, color);
    const double scale = DeviceScale();
    // A pen scaled below one pixel is still drawn one pixel wide: Width 3 at a scale of 0.1 gives
    // 1 rather than 0.3, at a scale of 2 it gives 6.
    const double width = pen.Cosmetic ? 1.0 : std::max(1.0, pen.Width * scale);
    cairo_set_line_width(FCr, std::min(width, 1e6));
    const bool geometric = !pen.Cosmetic;
    // The round cap has the code 0, so it arrives in the default branch, as the round join does in
    // the switch after this one. Cosmetic pens get flat ends there, which keeps a thin line from
    // growing beyond its end points.
    switch (pen.Style & kPsEndCapMask) {
        case kPsEndCapSquare:
            cairo_set_line_cap(FCr, CAIRO_LINE_CAP_SQUARE);
            break;
        case kPsEndCapFlat:
            cairo_set_line_cap(FCr, CAIRO_LINE_CAP_BUTT);
            break;
        default:
            cairo_set_line_cap(FCr, geometric ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
            break;
    }
    switch (pen.Style & kPsJoinMask) {
        case kPsJoinBevel:
            cairo_set_line_join(FCr, CAIRO_LINE_JOIN_BEVEL);
            break;
        case kPsJoinMiter:
            cairo_set_line_join(FCr, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(FCr, FState.MiterLimit);
            break;
        default:
            cairo_set_line_join(FCr, geometric ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
            break;
    }
    // Dashes in device pixels, scaled with a wide pen's width.
    const double unit = geometric ? width : 1.0;
    std::vector<double> dashes;
    switch (pen.Style & kPsStyleMask) {
        case kPsDash:
            dashes = {18, 6};
            break;
        case kPsDot:
            dashes = {3, 3};
            break;
        case kPsDashDot:
            dashes = {9, 6, 3, 6};
            break;
        case kPsDashDotDot:
            dashes = {9, 3, 3, 3, 3, 3};
            break;
        default:
            break;
    }
    // A geometric pen 4 pixels wide turns a dash of 18 and a gap of 6 into 72 and 24; a cosmetic
    // pen keeps the numbers.
    for (double& d : dashes) d *= unit;
    // Called for a solid pen as well: a count of 0 switches dashing off, where cairo would
    // otherwise keep the dashes of the pen before.
    cairo_set_dash(FCr, dashes.data(), static_cast<int>(dashes.size()), 0);
}

// Prepares a fill by setting operator, fill rule and source. False means that the brush paints
// nothing, and the caller then leaves out cairo_fill. The operator stays set, so it has to go back
// to OVER once the fill is done.
bool TCairoPlayer::ApplyBrush(const TBrushObject& brush) {
    TColor color = brush.Color;
    ApplyRop2(color);
    // 2 is WINDING; other values use the even-odd rule, by which the inside of a second outline
    // nested in the first stays empty.
    cairo_set_fill_rule(
        FCr, FState.PolyFillMode == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    switch (brush.Style) {
        case kBsNull:
            return false;
        case kBsHatched: {
            // An 8 x 8 tile: the hatch in the brush's colour over the background colour when
            // the background mode is opaque.
            TSurface tile = MakeSurface(CAIRO_FORMAT_ARGB32, 8, 8);
            TContext tc(cairo_create(tile.get()));
            cairo_set_antialias(tc.get(), CAIRO_ANTIALIAS_NONE);
            // A new ARGB32 surface is fully transparent. In the transparent background mode it
            // stays so between the dots, and the page shows through the hatch.
            if (FState.BkMode == 2) {
                SetColor(tc.get(), FState.BkColor);
                cairo_paint(tc.get());
            }
            SetColor(tc.get(), color);
            // A pass adds one or two pixels to the tile. For hatch 2 the dots run from (0, 0) to
            // (7, 7), a diagonal that continues in the neighbouring tile when the pattern repeats.
            for (int i = 0; i < 8; ++i) {
                const auto dot = [&](int x, int y) { cairo_rectangle(tc.get(), x, y, 1, 1); };
                switch (brush.Hatch) {
                    case 0:  // HS_HORIZONTAL
                        dot(i, 7);
                        break;
                    case 1:  // HS_VERTICAL
                        dot(7, i);
                        break;
                    case 2:  // HS_FDIAGONAL
                        dot(i, i);
                        break;
                    case 3:  // HS_BDIAGONAL
                        dot(7 - i, i);
                        break;
                    case 4:  // HS_CROSS
                        dot(i, 7);
                        dot(7, i);
                        break;
                    default:  // HS_DIAGCROSS
                        dot(i, i);
                        dot(7 - i, i);
                        break;
                }
            }
            cairo_fill(tc.get());
            tc.reset();
            // The pattern takes its own reference on the tile, and cairo_set_source takes one on
            // the pattern, so both handles may go out of scope on return.
            TPattern pattern(cairo_pattern_create_for_surface(tile.get()));
            cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
            // cairo ties a pattern to the matrix in force at this call. The callers have switched
            // to device pixels by then, so the tile measures 8 pixels however much the picture is
            // stretched.
            cairo_set_source(FCr, pattern.get());
            return true;
        }
        case kBsPattern:
        case kBsDibPattern:
            // A brush without a tile falls through to a plain fill in its colour.
            if (brush.Pattern) {
                TPattern pattern(cairo_pattern_create_for_surface(brush.Pattern.get()));
                cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
                cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
                cairo_set_source(FCr, pattern.get());
                return true;
            }
            SetColor(FCr, color);
            return true;
        default:
            SetColor(FCr, color);
            return true;
    }
}

// The way by which lines and outlined figures reach the page. emit adds points in logical units
// and can run twice, once for the fill and once for the outline, so it must not change the
// player's state; callers that move the current position do so after Shape has returned.
template <typename Emit>
void TCairoPlayer::Shape(Emit emit, bool fill, bool stroke) {
    if (FState.Rop2 == 11) return;  // R2_NOP
    // Inside a path bracket the points join cairo's current path and nothing is painted. There is
    // no cairo_new_path here, since it would throw away the figures collected so far.
    if (FInPath) {
        UseLogical(false);
        emit();
        UseDevice();
        return;
    }
    if (fill && BrushVisible()) {
        // The fill comes before the stroke, so that the outline lies on top of it.
        cairo_new_path(FCr);
        UseLogical(false);
        emit();
        UseDevice();
        if (ApplyBrush(FState.Brush)) cairo_fill(FCr);
    }
    if (stroke && PenVisible()) {
        cairo_new_path(FCr);
        // The width ApplyPen will use, needed early because the points depend on it. An odd width
        // wants its centre line in the middle of a pixel: with width 1, x = 10 moves to 10.5 and
        // covers 10 to 11. Width 2 at x = 10 already covers 9 to 11 without a shift.
        const double width =
            FState.Pen.Cosmetic ? 1 : std::max(1.0, FState.Pen.Width * DeviceScale());
        UseLogical(static_cast<long long>(std::lround(width)) % 2 == 1);
        emit();
        UseDevice();
        ApplyPen();
        cairo_stroke(FCr);
    }
    // Leaves an empty path and the plain operator behind, so that neither reaches into the next
    // record.
    cairo_new_path(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
}

// Takes the corners in either order and works in device pixels. The SetPixel handlers use it,
// whose dot stays one pixel however much the picture is enlarged.
void TCairoPlayer::FillRectDevice(double x0, double y0, double x1, double y1, TColor color) {
    UseDevice();
    cairo_new_path(FCr);
    cairo_rectangle(FCr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    SetColor(FCr, color);
    cairo_fill(FCr);
}

// ---- objects ------------------------------------------------------------------------------

void TCairoPlayer::StoreObject(std::uint32_t index, TObject object) {
    // Slot 0 stands for the metafile itself; an index beyond the header's table is damage.
    if (index == 0 || index >= FObjects.size()) return;
    // Replaces whatever the slot held. If the old object is selected, its copy in FState stays in
    // use.
    FObjects[index] = std::move(object);
}

// WMF create records carry no index; later records count on the table being filled from the lowest
// free slot. Three objects take slots 0, 1 and 2; after slot 1 is deleted, the next object takes 1
// and the one after it 3.
void TCairoPlayer::StoreWmfObject(TObject object) {
    std::uint32_t slot = FNextSlot;
    if (!FFreeSlots.empty() && FFreeSlots.top() < FNextSlot) {
        slot = FFreeSlots.top();
        FFreeSlots.pop();
    } else {
        if (FNextSlot >= FObjects.size()) return;  // the table is full: the object is dropped
        ++FNextSlot;
    }
    FObjects[slot] = std::move(object);
}

// The type of the object decides which part of the state it replaces. An empty slot matches no
// branch, and the selection stays as it was.
void TCairoPlayer::SelectValue(const TObject& object) {
    if (const auto* pen = std::get_if<TPenObject>(&object))
        FState.Pen = *pen;
    else if (const auto* brush = std::get_if<TBrushObject>(&object))
        FState.Brush = *brush;
    else if (const auto* font = std::get_if<TFontObject>(&object))
        FState.Font = *font;
    else if (const auto* region = std::get_if<TRegionObject>(&object))
        ClipRegion(region, 5, FWmf);  // selecting a region makes it the clip
}

// Stock objects are not in the table but made here from their number. Numbers without a case, such
// as 15 for the default palette, change nothing.
void TCairoPlayer::SelectStock(std::uint32_t index) {
    switch (index) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            // White, light grey, grey, dark grey and black, in the order of the stock numbers 0 to
            // 4, so the number is the array index.
            static constexpr std::array<TColor, 5> kGreys = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040,
                                                             0x000000};
            FState.Brush = TBrushObject{kBsSolid, kGreys[index], 0, nullptr};
            break;
        }
        case 5:
            FState.Brush = TBrushObject{kBsNull, clBlack, 0, nullptr};
            break;
        case 6:
            FState.Pen = TPenObject{kPsSolid, 0, clWhite, true};
            break;
        case 7:
        case 19:  // DC_PEN
            FState.Pen = TPenObject{};
            break;
        case 8:
            FState.Pen = TPenObject{kPsNull, 0, clBlack, true};
            break;
        case 18:  // DC_BRUSH
            FState.Brush = TBrushObject{};
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            // The stock fonts share one default: height 0, weight 400 and no name, which DrawText
            // and FaceFor turn into 12 units of the sans-serif face.
            FState.Font = TFontObject{};
            break;
        default:
            break;
    }
}

// In an EMF the top bit marks a stock object and the rest is its number. WMF indices are 16 bits
// wide and cannot carry that bit.
void TCairoPlayer::SelectObject(std::uint32_t index) {
    if (!FWmf && (index & 0x80000000u) != 0) {
        SelectStock(index & 0x7FFFFFFFu);
        return;
    }
    if (index >= FObjects.size()) return;
    SelectValue(FObjects[index]);
}

// Empties the slot and nothing else. A pen, brush or font in use lives on as a copy in FState, and
// stock objects, told by the top bit, are not in the table.
void TCairoPlayer::DeleteObject(std::uint32_t index) {
    if ((index & 0x80000000u) != 0 || index >= FObjects.size()) return;
    FObjects[index] = std::monostate{};
}

void TCairoPlayer::OnWmfDeleteObject(const TRecordView& r) {
    const std::uint32_t index = r.U16(6);
    // A slot at or above FNextSlot has not been handed out yet. On the free list its number could
    // come out twice, once from the list and once when FNextSlot reaches it.
    if (index >= FObjects.size() || index >= FNextSlot) return;
    if (std::holds_alternative<std::monostate>(FObjects[index]) && index + 1 != FNextSlot) {
        // Deleting a free slot twice must not hand it out twice.
        return;
    }
    FObjects[index] = std::monostate{};
    // The queue is ordered with the smallest number on top, so the order of deletion does not
    // matter for which slot is filled next.
    FFreeSlots.push(index);
}

void TCairoPlayer::SaveDC() {
    // Deeper nesting than any drawing program needs is damage; the save is dropped.
    if (FSaved.size() >= MetafileLimits::kMaxSavedStates) return;
    // The state goes on our stack and the clip on cairo's. The path under construction is not part
    // of what cairo_save keeps.
    FSaved.push_back(FState);
    cairo_save(FCr);
}

// With three states saved, -1 goes back one level, and 1 goes back 3 - 1 + 1 = 3 levels to the
// first. 0 or a level out of range changes nothing.
void TCairoPlayer::RestoreDC(std::int32_t which) {
    // Negative: that many levels back; positive: the level of that number (1 is the first).
    std::size_t levels = 0;
    if (which < 0) {
        // Widened before the sign is turned, as negating the smallest 32-bit number would
        // overflow.
        levels = static_cast<std::size_t>(-static_cast<std::int64_t>(which));
    } else if (which > 0 && static_cast<std::size_t>(which) <= FSaved.size()) {
        levels = FSaved.size() - static_cast<std::size_t>(which) + 1;
    }
    if (levels == 0 || levels > FSaved.size()) return;  // a level that was never saved
    for (std::size_t i = 0; i < levels; ++i) {
        // The levels are undone one by one even though the last state alone remains, because cairo
        // has to take back its saves singly.
        FState = std::move(FSaved.back());
        FSaved.pop_back();
        cairo_restore(FCr);
    }
}

// ---- clipping -----------------------------------------------------------------------------

void TCairoPlayer::ResetClip() {
    // cairo can narrow a clip or drop it whole. To widen one, it is dropped and the picture's
    // rectangle set again; without that second step the records could draw outside the picture.
    // FRect is in surface pixels, hence the device matrix.
    cairo_reset_clip(FCr);
    UseDevice();
    cairo_new_path(FCr);
    cairo_rectangle(FCr, FRect.Left, FRect.Top, FRect.Width(), FRect.Height());
    cairo_clip(FCr);
}

// Narrows the clip to the box, or cuts the box out of it with exclude. Inside a path bracket the
// record is passed over, since clipping needs cairo's current path, which then holds the figures
// being collected.
void TCairoPlayer::ClipRect(double l, double t, double r, double b, bool exclude) {
    if (FInPath) return;
    cairo_new_path(FCr);
    if (exclude) {
        UseDevice();
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        // Excluding uses two rectangles under the even-odd rule: one reaching a pixel beyond the
        // present clip, and the box. Points in both count twice and drop out. For extents from 0
        // to 100 the outer one runs from -1 to 101; the margin keeps its edge off the clip's own.
        cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
        cairo_rectangle(FCr, x1 - 1, y1 - 1, x2 - x1 + 2, y2 - y1 + 2);
    }
    UseLogical(false);
    cairo_rectangle(FCr, l, t, r - l, b - t);
    UseDevice();
    cairo_set_fill_rule(FCr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(FCr);
}

void TCairoPlayer::ClipRegion(const TRegionObject* region, std::uint32_t mode, bool logical) {
    // RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5; OR and XOR cannot narrow a
    // cairo clip and are taken as COPY.
    if (mode == 5 || mode == 2 || mode == 3) ResetClip();
    // With no region, the modes that reset have opened the clip to the whole picture, and nothing
    // remains to be done.
    if (region == nullptr) return;
    cairo_new_path(FCr);
    if (mode == 4) {
        UseDevice();
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
        cairo_rectangle(FCr, x1 - 1, y1 - 1, x2 - x1 + 2, y2 - y1 + 2);
    }
    if (logical) {
        UseLogical(false);
    } else {
        // EMF regions are already in reference-device pixels, so the world transform and the page
        // mapping must not be applied to them.
        cairo_set_matrix(FCr, &FInit);
    }
    for (const auto& rc : region->Rects)
        cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    UseDevice();
    // The winding rule unites rectangles even where they overlap. Taking the region away needs the
    // even-odd rule, for the same reason as in ClipRect.
    cairo_set_fill_rule(FCr, mode == 4 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(FCr);
}

// ---- text ---------------------------------------------------------------------------------

cairo_font_face_t* TCairoPlayer::FaceFor(const TFontObject& font) {
    // Size, width and rotation are not part of the key, as they go into the font matrix; underline
    // and strike-out are drawn as lines by DrawText. Fonts that differ in these alone share a
    // face, which saves a fontconfig search.
    const std::string key =
        font.Face + "|" + std::to_string(font.Weight) + "|" + (font.Italic ? "i" : "r");
    if (auto found = FFaces.find(key); found != FFaces.end()) return found->second.get();
    // fontconfig's aliases take a Windows name (Arial, Times New Roman, Courier New) to the
    // nearest installed font; an empty name is the system's sans-serif face.
    std::unique_ptr<FcPattern, FcPatternDeleter> pattern(FcPatternCreate());
    const std::string family = font.Face.empty() ? "sans-serif" : font.Face;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Weight 0 leaves the choice open and is taken as the regular 400. The clamp keeps numbers
    // from the file within the OpenType range from 1 to 1000.
    FcPatternAddInteger(
        pattern.get(), FC_WEIGHT,
        FcWeightFromOpenType(std::clamp(font.Weight == 0 ? 400 : font.Weight, 1, 1000)));
    FcPatternAddInteger(pattern.get(), FC_SLANT, font.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions have to come before the match: the first adds the configured aliases, the
    // second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, FcPatternDeleter> match(
        FcFontMatch(nullptr, pattern.get(), &result));
    // Without a match the request itself is used, which leaves finding a font to cairo.
    TFace face(cairo_ft_font_face_create_for_pattern(match ? match.get() : pattern.get()));
    cairo_font_face_t* raw = face.get();
    // Moving the handle into the map does not move the face, so raw stays valid after this line.
    FFaces.emplace(key, std::move(face));
    return raw;
}

// Draws one run of text in this order: rectangle, clip, glyph layout on a level baseline,
// alignment, rotation, cell background, glyphs, lines. x and y are logical units; with the lowest
// bit of TextAlign set (TA_UPDATECP) the current position replaces them and moves on at the end.
void TCairoPlayer::DrawText(double x, double y, const std::vector<std::uint32_t>& text,
                            std::uint32_t options, std::optional<std::array<double, 4>> rect,
                            const std::vector<double>& dx, const std::vector<double>& dy) {
    if (FInPath) return;
    const cairo_matrix_t m = LogicalToDevice();
    const bool updateCp = (FState.TextAlign & 1) != 0;
    if (updateCp) {
        x = FState.Current.X;
        y = FState.Current.Y;
    }
    // ETO_OPAQUE fills the rectangle with the background colour, ETO_CLIPPED clips to it.
    cairo_save(FCr);
    // The cairo_save before this confines the clip, the font and the smoothing to this run. From
    // here on a way out has to pass a cairo_restore, or cairo's stack no longer matches FSaved.
    if (rect) {
        const auto& rc = *rect;
        if ((options & 0x0002) != 0) {
            cairo_new_path(FCr);
            UseLogical(false);
            cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
            UseDevice();
            SetColor(FCr, FState.BkColor);
            cairo_fill(FCr);
        }
        if ((options & 0x0004) != 0) {
            cairo_new_path(FCr);
            UseLogical(false);
            cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
            UseDevice();
            cairo_clip(FCr);
        }
    }
    // Tested after the rectangle, since a record may fill one without carrying any text.
    if (text.empty() || (options & 0x0010) != 0) {  // ETO_GLYPH_INDEX: another font's glyphs
        cairo_restore(FCr);
        return;
    }
    const TFontObject& font = FState.Font;
    // The font's size in device pixels: a negative height is the em, a positive one the cell
    // (ascent + descent), 0 the default.
    const double yScale = std::hypot(m.xy, m.yy);
    // The two scales are the lengths that one logical unit down and one across have on the
    // surface, so a rotated mapping still gives the right font size.
    const double xScale = std::hypot(m.xx, m.yx);
    cairo_set_font_face(FCr, FaceFor(font));
    // At size 1 the extents are fractions of the em. They are multiplied by the real size further
    // down.
    cairo_set_font_size(FCr, 1.0);
    cairo_font_extents_t unit;
    cairo_font_extents(FCr, &unit);
    const double logicalHeight =
        font.Height == 0 ? 12.0 : std::abs(static_cast<double>(font.Height));
    double em = logicalHeight * yScale;
    // At a scale of 1, height -20 gives an em of 20. Height 20 with an ascent of 0.9 and a descent
    // of 0.3 gives 20 / 1.2 = 16.7, so that the whole cell is 20 pixels high.
    if (font.Height > 0 && unit.ascent + unit.descent > 0) em /= (unit.ascent + unit.descent);
    em = std::clamp(em, 0.0, 1e5);
    // Text less than half a pixel high would not show and is left out; the current position stays
    // where it was.
    if (em < 0.5) {
        cairo_restore(FCr);
        return;
    }
    double emX = em;
    if (font.Width != 0) {
        // The width asked for is the font's average character width, which the system takes
        // from the font's OS/2 table.
        const double average = AverageWidth(FaceFor(font));
        // A width of 10 at a scale of 1 and an average of 0.5 gives an emX of 20, so the
        // characters are 10 pixels wide on average. An average of 0 would divide by zero, and emX
        // then stays equal to em.
        if (average > 0)
            emX =
                std::clamp(std::abs(static_cast<double>(font.Width)) * xScale / average, 0.0, 1e5);
    }
    // Escapement in tenths of a degree, counter-clockwise as the page shows it (which, with
    // y pointing down, is a negative rotation for cairo).
    const double angle = font.Escapement / 10.0 * kPi / 180.0;
    cairo_set_antialias(FCr, CAIRO_ANTIALIAS_GRAY);
    std::string utf8;
    for (const std::uint32_t c : text) AppendUtf8(utf8, c);
    // The glyphs laid out along an upright baseline first; each is then placed on the turned
    // baseline and drawn with the turned font.
    cairo_matrix_t upright;
    cairo_matrix_init_scale(&upright, emX, em);
    // Width and height part here: an emX below em gives narrow letters, one above it wide ones.
    cairo_set_font_matrix(FCr, &upright);
    cairo_glyph_t* glyphs = nullptr;
    int glyphCount = 0;
    // The run is laid out from (0, 0); the reference point, the alignment and the rotation are
    // added by place below. cairo allocates the glyph array, which is why cairo_glyph_free
    // releases it.
    if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(FCr), 0, 0, utf8.data(),
                                         static_cast<int>(utf8.size()), &glyphs, &glyphCount,
                                         nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
        cairo_restore(FCr);
        return;
    }
    std::unique_ptr<cairo_glyph_t, decltype(&cairo_glyph_free)> glyphOwner(glyphs,
                                                                           cairo_glyph_free);
    cairo_text_extents_t extents;
    cairo_text_extents(FCr, utf8.c_str(), &extents);
    double advance = extents.x_advance;
    // The record's spacing, when it gives one distance per glyph, overrides the font's.
    if (!dx.empty() && dx.size() == static_cast<std::size_t>(glyphCount)) {
        // The distances are logical units. 10 and 12 at a scale of 2 put the glyphs at 0 and 20
        // and make the advance 44. If their number differs from the glyph count, the record's
        // spacing is ignored as a whole, as it could not be matched to the glyphs.
        double along = 0;
        double across = 0;
        for (std::size_t i = 0; i < dx.size(); ++i) {
            glyphs[i].x = along;
            glyphs[i].y = across;
            along += dx[i] * xScale;
            if (!dy.empty()) across -= dy[i] * yScale;
        }
        advance = along;
    }
    cairo_matrix_t turned = upright;
    cairo_matrix_t rotation;
    cairo_matrix_init_rotate(&rotation, -angle);
    // upright applies first, so the letters are stretched before they are turned. The other way
    // round, a font with emX different from em would come out slanted.
    cairo_matrix_multiply(&turned, &upright, &rotation);
    cairo_set_font_matrix(FCr, &turned);
    const double cosA = std::cos(-angle);
    const double sinA = std::sin(-angle);
    const double ascent = unit.ascent * em;
    const double descent = unit.descent * em;
    // The reference point: left, centre or right; top, baseline or bottom.
    double ox = 0;
    double oy = 0;
    // Centre is 6 and contains the bit of right, 2, so both bits have to be looked at together.
    // The vertical part works the same way: baseline is 24 and contains bottom, 8.
    switch (FState.TextAlign & 6) {
        case 6:
            ox = -advance / 2;
            break;
        case 2:
            ox = -advance;
            break;
        default:
            break;
    }
    switch (FState.TextAlign & 24) {
        case 24:
            oy = 0;
            break;
        case 8:
            oy = -descent;
            break;
        default:
            // y grows downwards on the surface. For top alignment the baseline lies one ascent
            // below the reference point, and for bottom alignment one descent above it.
            oy = ascent;
            break;
    }
    double px = 0;
    double py = 0;
    {
        double tx = x;
        double ty = y;
        cairo_matrix_transform_point(&m, &tx, &ty);
        px = tx;
        py = ty;
    }
    // Takes a point relative to the level baseline, adds the alignment offset and turns it around
    // the reference point. With an escapement of 90 degrees and no offset, a point 10 pixels along
    // the baseline comes out 10 pixels above the reference point.
    const auto place = [&](double bx, double by, double& outX, double& outY) {
        outX = px + (bx + ox) * cosA - (by + oy) * sinA;
        outY = py + (bx + ox) * sinA + (by + oy) * cosA;
    };
    UseDevice();
    // An opaque background behind the text cell.
    if (FState.BkMode == 2 && (options & 0x0002) == 0) {
        // With ETO_OPAQUE the rectangle is the background, so the cell is not painted as well. The
        // four corners go through place, and the background turns with the text.
        double x0 = 0;
        double y0 = 0;
        cairo_new_path(FCr);
        place(0, -ascent, x0, y0);
        cairo_move_to(FCr, x0, y0);
        place(advance, -ascent, x0, y0);
        cairo_line_to(FCr, x0, y0);
        place(advance, descent, x0, y0);
        cairo_line_to(FCr, x0, y0);
        place(0, descent, x0, y0);
        cairo_line_to(FCr, x0, y0);
        cairo_close_path(FCr);
        SetColor(FCr, FState.BkColor);
        cairo_fill(FCr);
    }
    // From here on the glyph array holds surface positions, which is what cairo_show_glyphs needs
    // under the device matrix.
    for (int i = 0; i < glyphCount; ++i) {
        double gx = 0;
        double gy = 0;
        place(glyphs[i].x, glyphs[i].y, gx, gy);
        glyphs[i].x = gx;
        glyphs[i].y = gy;
    }
    SetColor(FCr, FState.TextColor);
    cairo_show_glyphs(FCr, glyphs, glyphCount);
    if (font.Underline || font.StrikeOut) {
        const double thickness = std::max(1.0, em / 14);
        const auto line = [&](double at) {
            double x0 = 0;
            double y0 = 0;
            double x1 = 0;
            double y1 = 0;
            place(0, at, x0, y0);
            place(advance, at, x1, y1);
            cairo_new_path(FCr);
            cairo_move_to(FCr, x0, y0);
            cairo_line_to(FCr, x1, y1);
            cairo_set_line_width(FCr, thickness);
            // A pen applied earlier may have left its dashes in cairo, and the lines have to be
            // solid.
            cairo_set_dash(FCr, nullptr, 0, 0);
            cairo_stroke(FCr);
        };
        if (font.Underline) line(descent / 2);
        if (font.StrikeOut) line(-ascent / 3);
    }
    cairo_restore(FCr);
    if (updateCp) {
        // The current position moves along by the text's advance, in logical units.
        cairo_matrix_t inverse = m;
        // A mapping without an inverse leaves the current position as it was.
        if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
            double ex = 0;
            double ey = 0;
            // place adds ox and oy, so they are taken off beforehand. What remains is the
            // reference point moved by the advance in the direction of the text, whatever the
            // alignment.
            place(advance - ox, -oy, ex, ey);
            cairo_matrix_transform_point(&inverse, &ex, &ey);
            FState.Current = {ex, ey};
        }
    }
}

// ---- bitmaps ------------------------------------------------------------------------------

/// The DIB's pixels as a cairo surface (transparent where they equal the transparent colour),
/// or nullptr for a DIB the record does not hold, or one beyond the bitmap budget.
TSurface TCairoPlayer::DibSurface(std::span<const std::uint8_t> bmi,
                                  std::span<const std::uint8_t> bits, std::int32_t& height,
                                  std::optional<TColor> transparent) {
    // bmi holds the header and colour table, bits the pixels. A packed DIB comes whole in bmi with
    // bits empty, and joining the two further down gives the same block in both cases.
    if (bmi.size() < 12) return nullptr;
    const std::uint32_t headerSize = LoadU32LE(bmi.data());
    // 64 bits wide, so that the product of two 31-bit sizes in the budget test cannot overflow.
    // 4096 x 4096 is just within the budget, 4096 x 4097 is not.
    std::int64_t width = 0;
    std::int64_t rows = 0;
    if (headerSize == 12) {
        width = LoadU16LE(bmi.data() + 4);
        rows = LoadU16LE(bmi.data() + 6);
    } else if (headerSize >= 40 && bmi.size() >= 40) {
        width = static_cast<std::int32_t>(LoadU32LE(bmi.data() + 4));
        rows = static_cast<std::int32_t>(LoadU32LE(bmi.data() + 8));
    } else {
        return nullptr;
    }
    // Keeps the sign, by which DrawDib tells a bottom-up DIB (positive) from a top-down one. The
    // earlier exits do not set it, which is why the callers start it at 0.
    height = static_cast<std::int32_t>(rows);
    // The pixel budget is checked before the bitmap reader allocates anything.
    if (width <= 0 || rows == 0 || rows == INT32_MIN ||
        width * std::abs(rows) > kMaxRecordBitmapPixels)
        return nullptr;
    std::vector<std::uint8_t> dib(bmi.begin(), bmi.end());
    dib.insert(dib.end(), bits.begin(), bits.end());
    TBitmap bitmap;
    // The bitmap class does the decoding. If it refuses the data with EInvalidGraphic or
    // EReadError, Play catches that and drops the record.
    bitmap.LoadFromClipboardFormat(CF_DIB, dib, nullptr);
    if (bitmap.Empty()) return nullptr;
    // Gives the loop below a single layout to read: three bytes per pixel, blue first.
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    TSurface surface = MakeSurface(CAIRO_FORMAT_ARGB32, bitmap.Width(), bitmap.Height());
    // cairo wants a flush before its pixels are written directly and cairo_surface_mark_dirty
    // afterwards, or it may work with outdated contents.
    cairo_surface_flush(surface.get());
    std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* src = bitmap.ScanLine(y);
        auto* dst =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const std::uint8_t* p = src + 3 * static_cast<std::ptrdiff_t>(x);
            const TColor c = RGBColor(p[2], p[1], p[0]);
            // ARGB32 holds colours multiplied by their alpha. A transparent pixel therefore has to
            // be 0 throughout, while an opaque one takes its colour unchanged.
            dst[x] = transparent && *transparent == c ? 0u
                                                      : 0xFF000000u | (std::uint32_t{p[2]} << 16) |
                                                            (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Paints a box for the raster operations that need no source bitmap. The corners are added in
// logical units, and UseDevice follows before the brush is applied, so that a hatch or tile keeps
// its size in pixels.
void TCairoPlayer::PatBlt(double x, double y, double w, double h, std::uint32_t rop) {
    cairo_new_path(FCr);
    UseLogical(false);
    cairo_rectangle(FCr, x, y, w, h);
    UseDevice();
    switch (rop) {
        case 0x00000042:  // BLACKNESS
            SetColor(FCr, clBlack);
            break;
        case 0x00FF0062:  // WHITENESS
            SetColor(FCr, clWhite);
            break;
        case 0x00550009:  // DSTINVERT
            SetColor(FCr, clWhite);
            cairo_set_operator(FCr, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case 0x005A0049:  // PATINVERT
            if (!ApplyBrush(FState.Brush)) return cairo_new_path(FCr);
            // ApplyBrush has set an operator from the state's drawing mode; the raster operation
            // of the record takes precedence over it, here and in the default case.
            cairo_set_operator(FCr, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case 0x00AA0029:  // the destination unchanged
            cairo_new_path(FCr);
            return;
        default:  // PATCOPY and whatever else paints with the brush
            if (!ApplyBrush(FState.Brush)) return cairo_new_path(FCr);
            cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
            break;
    }
    cairo_fill(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
}

// The common end of the bitmap records: stretches the source part over the destination box. Pixels
// of the transparent colour are left out, and an alpha below 1 blends the whole bitmap evenly. A
// negative destination size mirrors the picture.
void TCairoPlayer::DrawDib(std::span<const std::uint8_t> bmi, std::span<const std::uint8_t> bits,
                           std::uint32_t usage, double xDest, double yDest, double cxDest,
                           double cyDest, double xSrc, double ySrc, double cxSrc, double cySrc,
                           std::uint32_t rop, bool bottomUpOrigin,
                           std::optional<TColor> transparent, double alpha) {
    if (FInPath) return;
    // DIB_PAL_COLORS tables index a palette the file does not carry.
    if (usage == 1) return;
    std::int32_t height = 0;
    const TSurface surface = DibSurface(bmi, bits, height, transparent);
    if (!surface || cxSrc == 0 || cySrc == 0 || cxDest == 0 || cyDest == 0) return;
    // Of a bottom-up DIB with 100 rows, 30 source rows from ySrc 0 are the lowest ones, so they
    // begin at 100 - 0 - 30 = 70 counted from the top.
    const double surfaceHeight = cairo_image_surface_get_height(surface.get());
    // StretchDIBits and SetDIBitsToDevice count a bottom-up DIB's source rows from its bottom.
    if (bottomUpOrigin && height > 0) ySrc = surfaceHeight - ySrc - cySrc;
    cairo_save(FCr);
    cairo_new_path(FCr);
    UseLogical(false);
    cairo_rectangle(FCr, xDest, yDest, cxDest, cyDest);
    // After these two calls one unit is one source pixel: xSrc comes to lie at xDest and xSrc +
    // cxSrc at xDest + cxDest. 10 pixels over 40 units give a scale of 4. The rectangle was added
    // before and is not scaled along.
    cairo_translate(FCr, xDest, yDest);
    cairo_scale(FCr, cxDest / cxSrc, cyDest / cySrc);
    cairo_set_source_surface(FCr, surface.get(), -xSrc, -ySrc);
    // The filter is a property of the source pattern, so it has to be set after the surface has
    // become the source. NEAREST repeats pixels instead of blending them.
    cairo_pattern_set_filter(cairo_get_source(FCr), CAIRO_FILTER_NEAREST);
    bool invert = false;
    switch (rop) {
        case 0x008800C6:  // SRCAND
            cairo_set_operator(FCr, CAIRO_OPERATOR_MULTIPLY);
            break;
        case 0x00EE0086:  // SRCPAINT
            cairo_set_operator(FCr, CAIRO_OPERATOR_LIGHTEN);
            break;
        case 0x00660046:  // SRCINVERT
            cairo_set_operator(FCr, CAIRO_OPERATOR_DIFFERENCE);
            break;
        case 0x00330008:  // NOTSRCCOPY
            // Done in two steps: the bitmap is copied as it is, then a white DIFFERENCE fill
            // inverts the box.
            invert = true;
            break;
        default:
            break;
    }
    if (alpha < 1.0) {
        // cairo_fill takes no alpha. The box becomes the clip instead and the paint covers it;
        // cairo_restore at the end lifts that clip again.
        cairo_clip(FCr);
        cairo_paint_with_alpha(FCr, alpha);
    } else {
        cairo_fill(FCr);
    }
    if (invert) {
        UseLogical(false);
        cairo_rectangle(FCr, xDest, yDest, cxDest, cyDest);
        UseDevice();
        SetColor(FCr, clWhite);
        cairo_set_operator(FCr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_fill(FCr);
    }
    cairo_restore(FCr);
}

// ---- shapes -------------------------------------------------------------------------------

void TCairoPlayer::EmitArc(double l, double t, double r, double b, double xs, double ys, double xe,
                           double ye, bool moveToStart) {
    // Works on the unit circle and lets cairo's matrix stretch it to the box. The start and end
    // points need not lie on the ellipse, as only their direction from the centre counts: in a box
    // of 20 by 10 from (0, 0), a start at (20, 5) or (40, 5) gives the angle 0. A box without
    // width or height adds nothing.
    const double cx = (l + r) / 2;
    const double cy = (t + b) / 2;
    const double rx = std::abs(r - l) / 2;
    const double ry = std::abs(b - t) / 2;
    if (rx < 1e-9 || ry < 1e-9) return;
    const double a0 = std::atan2((ys - cy) / ry, (xs - cx) / rx);
    double a1 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
    if (std::abs(a1 - a0) < 1e-9) a1 = a0 + 2 * kPi * (FState.Clockwise ? 1 : -1);
    // The restore takes back the translation and the scale, but the points added in between stay
    // on the path.
    cairo_save(FCr);
    cairo_translate(FCr, cx, cy);
    cairo_scale(FCr, rx, ry);
    if (moveToStart) {
        // Without a new sub-path cairo first draws a line from the current point to the arc's
        // start. Pie and arc-to want that line, arc and chord do not.
        cairo_new_sub_path(FCr);
    }
    // Counter-clockwise as the page shows it: with y pointing down that is decreasing angles.
    const bool clockwise = FState.Clockwise != Flipped();
    // A mirrored mapping turns the direction round on the page, so the requested direction and the
    // mirroring cancel each other when both are set.
    if (clockwise)
        cairo_arc(FCr, 0, 0, 1, a0, a1);
    else
        cairo_arc_negative(FCr, 0, 0, 1, a0, a1);
    cairo_restore(FCr);
}

void TCairoPlayer::ArcShape(const TRecordView& r, std::size_t at, int kind, bool wmf) {
    // kind 0 arc, 1 chord, 2 pie, 3 arc-to. EMF: box, start, end (i32); WMF: the same
    // parameters in reverse order (i16).
    double l = 0, t = 0, rt = 0, b = 0, xs = 0, ys = 0, xe = 0, ye = 0;
    // With at = 6 the parameters run from the end's y at byte 6 to the box's left edge at byte 20,
    // which is why the WMF table asks for 22 bytes.
    if (wmf) {
        ye = r.I16(at);
        xe = r.I16(at + 2);
        ys = r.I16(at + 4);
        xs = r.I16(at + 6);
        b = r.I16(at + 8);
        rt = r.I16(at + 10);
        t = r.I16(at + 12);
        l = r.I16(at + 14);
    } else {
        l = r.I32(at);
        t = r.I32(at + 4);
        rt = r.I32(at + 8);
        b = r.I32(at + 12);
        xs = r.I32(at + 16);
        ys = r.I32(at + 20);
        xe = r.I32(at + 24);
        ye = r.I32(at + 28);
    }
    const double cx = (l + rt) / 2;
    const double cy = (t + b) / 2;
    // Arc-to begins with a line from the current position, is not filled and leaves the current
    // position at the end of the arc; the other kinds do not touch it.
    if (kind == 3) {
        const TPointD from = FState.Current;
        Shape(
            [&] {
                cairo_move_to(FCr, from.X, from.Y);
                EmitArc(l, t, rt, b, xs, ys, xe, ye, false);
            },
            false, true);
        double ex = 0;
        double ey = 0;
        const double rx = std::abs(rt - l) / 2;
        const double ry = std::abs(b - t) / 2;
        // The new position is the point on the ellipse in the direction of the given end, not that
        // end itself: in a box of 20 by 10 from (0, 0), an end at (40, 5) gives (20, 5). The bound
        // of 1e-9 keeps a flat box from dividing by zero.
        const double a1 =
            std::atan2((ye - cy) / std::max(ry, 1e-9), (xe - cx) / std::max(rx, 1e-9));
        ex = cx + rx * std::cos(a1);
        ey = cy + ry * std::sin(a1);
        FState.Current = {ex, ey};
        return;
    }
    Shape(
        [&] {
            // A pie runs from the centre to the arc's start, along the arc and back to the centre.
            // A chord closes the arc with a straight line from its end to its start.
            if (kind == 2) {
                cairo_move_to(FCr, cx, cy);
                EmitArc(l, t, rt, b, xs, ys, xe, ye, false);
                cairo_close_path(FCr);
            } else {
                EmitArc(l, t, rt, b, xs, ys, xe, ye, true);
                if (kind == 1) cairo_close_path(FCr);
            }
        },
        kind != 0, true);
}

// ---- EMF records --------------------------------------------------------------------------

void TCairoPlayer::EmfPoly(const TRecordView& r, bool small, int kind) {
    // kind: 0 Bézier, 1 polygon, 2 polyline, 3 Bézier from the current position, 4 polyline
    // from the current position. Bounds (16 bytes), count, points.
    const std::uint64_t count = r.U32(24);
    const std::uint64_t pointSize = small ? 4 : 8;
    // The product is formed in 64 bits, so a count from the file cannot wrap it. The vector is
    // allocated after this test, which bounds its size by what the record really holds.
    if (count > kMaxPoints || !r.Has(28, count * pointSize) || count == 0) return;
    std::vector<TPointD> points(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t at = 28 + i * pointSize;
        points[i] =
            small ? TPointD{static_cast<double>(r.I16(at)), static_cast<double>(r.I16(at + 2))}
                  : TPointD{static_cast<double>(r.I32(at)), static_cast<double>(r.I32(at + 4))};
    }
    const bool fromCurrent = kind >= 3;
    const bool bezier = kind == 0 || kind == 3;
    // A curve takes three points, and a run that does not begin at the current position has its
    // starting point in front of them. Two curves are 7 points for kind 0 and 6 for kind 3; a
    // number that does not fit drops the record.
    if (bezier && (points.size() - (fromCurrent ? 0 : 1)) % 3 != 0) return;
    const TPointD start = FState.Current;
    Shape(
        [&] {
            std::size_t i = 0;
            if (fromCurrent) {
                // A move would begin a new figure here, and closing the figure later would join
                // its end to the wrong point.
                if (FInPath && cairo_has_current_point(FCr)) {
                    // inside a path the figure simply goes on
                } else {
                    cairo_move_to(FCr, start.X, start.Y);
                }
            } else {
                cairo_move_to(FCr, points[0].X, points[0].Y);
                i = 1;
            }
            if (bezier) {
                for (; i + 2 < points.size() + 0 && i + 2 <= points.size() - 1; i += 3)
                    cairo_curve_to(FCr, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y,
                                   points[i + 2].X, points[i + 2].Y);
            } else {
                for (; i < points.size(); ++i) cairo_line_to(FCr, points[i].X, points[i].Y);
            }
            if (kind == 1) cairo_close_path(FCr);
        },
        kind == 1, true);
    // The kinds that begin at the current position also move it; the others leave it alone.
    if (fromCurrent) FState.Current = points.back();
}

void TCairoPlayer::EmfPolyPoly(const TRecordView& r, bool small, bool closed) {
    // Bounds, number of figures, total points, the figures' counts, then all points.
    const std::uint64_t figures = r.U32(24);
    const std::uint64_t total = r.U32(28);
    const std::uint64_t pointSize = small ? 4 : 8;
    // Both lengths are tested before anything is allocated. 3 figures with 12 points of 4 bytes
    // need 32 + 12 + 48 = 92 bytes.
    if (figures > kMaxPoints || total > kMaxPoints || !r.Has(32, figures * 4) ||
        !r.Has(32 + figures * 4, total * pointSize))
        return;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(figures));
    // 64 bits wide, so that many large counts cannot wrap round to the right total and lead the
    // loop below beyond the points.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = r.U32(32 + i * 4);
        sum += counts[i];
    }
    if (sum != total) return;  // the counts must add up to the points the record holds
    const std::size_t base = static_cast<std::size_t>(32 + figures * 4);
    const auto point = [&](std::size_t i) {
        const std::size_t at = base + i * pointSize;
        return small ? TPointD{static_cast<double>(r.I16(at)), static_cast<double>(r.I16(at + 2))}
                     : TPointD{static_cast<double>(r.I32(at)), static_cast<double>(r.I32(at + 4))};
    };
    Shape(
        [&] {
            // Runs on across the figures, as their points lie in one list: counts of 3 and 4 use
            // the points 0 to 2 and 3 to 6.
            std::size_t at = 0;
            for (const std::uint32_t n : counts) {
                for (std::uint32_t k = 0; k < n; ++k, ++at) {
                    const TPointD p = point(at);
                    if (k == 0)
                        cairo_move_to(FCr, p.X, p.Y);
                    else
                        cairo_line_to(FCr, p.X, p.Y);
                }
                if (closed && n > 0) cairo_close_path(FCr);
            }
        },
        closed, true);
}

void TCairoPlayer::OnEmfPolyDraw(const TRecordView& r) {
    // Bounds, count, points, then one type byte per point.
    const std::uint64_t count = r.U32(24);
    // 9 bytes per point: two 32-bit coordinates and the type byte.
    if (count == 0 || count > kMaxPoints || !r.Has(28, count * 9)) return;
    const TPointD start = FState.Current;
    TPointD last = start;
    Shape(
        [&] {
            cairo_move_to(FCr, start.X, start.Y);
            for (std::size_t i = 0; i < count; ++i) {
                const TPointD p{static_cast<double>(r.I32(28 + i * 8)),
                                static_cast<double>(r.I32(32 + i * 8))};
                const std::uint8_t type = r.U8(static_cast<std::size_t>(28 + count * 8 + i));
                // 6 begins a new figure, 4 is a Bézier point and 2 ends a line. Bit 0 is masked
                // out here because it is the separate mark for closing the figure.
                switch (type & 6) {
                    case 6:
                        cairo_move_to(FCr, p.X, p.Y);
                        break;
                    case 4:
                        // A curve needs this point and the next two. i moves past them, so that
                        // they are not read again as points of their own.
                        if (i + 2 < count) {
                            const TPointD q{static_cast<double>(r.I32(28 + (i + 1) * 8)),
                                            static_cast<double>(r.I32(32 + (i + 1) * 8))};
                            const TPointD e{static_cast<double>(r.I32(28 + (i + 2) * 8)),
                                            static_cast<double>(r.I32(32 + (i + 2) * 8))};
                            cairo_curve_to(FCr, p.X, p.Y, q.X, q.Y, e.X, e.Y);
                            i += 2;
                            last = e;
                            continue;
                        }
                        break;
                    default:
                        cairo_line_to(FCr, p.X, p.Y);
                        break;
                }
                if ((type & 1) != 0) cairo_close_path(FCr);
                last = p;
            }
        },
        false, true);
    FState.Current = last;
}

void TCairoPlayer::OnEmfSetWindowExt(const TRecordView& r) {
    // The extents matter in the two scalable modes, 7 and 8. The fixed modes keep theirs at 1, and
    // a 0, which would leave PageMatrix without a scale, is refused in the line after this.
    if (FState.MapMode != 7 && FState.MapMode != 8) return;
    if (r.I32(8) == 0 || r.I32(12) == 0) return;
    FState.WindowExt = {static_cast<double>(r.I32(8)), static_cast<double>(r.I32(12))};
}
void TCairoPlayer::OnEmfSetWindowOrg(const TRecordView& r) {
    // Unlike the extents, the origin may be moved in any mapping mode.
    FState.WindowOrg = {static_cast<double>(r.I32(8)), static_cast<double>(r.I32(12))};
}
void TCairoPlayer::OnEmfSetViewportExt(const TRecordView& r) {
    if (FState.MapMode != 7 && FState.MapMode != 8) return;
    if (r.I32(8) == 0 || r.I32(12) == 0) return;
    FState.ViewportExt = {static_cast<double>(r.I32(8)), static_cast<double>(r.I32(12))};
}
void TCairoPlayer::OnEmfSetViewportOrg(const TRecordView& r) {
    FState.ViewportOrg = {static_cast<double>(r.I32(8)), static_cast<double>(r.I32(12))};
}
void TCairoPlayer::OnEmfScaleViewportExt(const TRecordView& r) {
    if (FState.MapMode != 7 && FState.MapMode != 8) return;
    const double xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
    // A zero denominator would divide by zero and a zero numerator would leave an extent of 0, so
    // one zero drops the whole record. Otherwise an extent of 500 with 3 and 2 becomes 750.
    if (xNum == 0 || xDen == 0 || yNum == 0 || yDen == 0) return;
    FState.ViewportExt.X = FState.ViewportExt.X * xNum / xDen;
    FState.ViewportExt.Y = FState.ViewportExt.Y * yNum / yDen;
}
void TCairoPlayer::OnEmfScaleWindowExt(const TRecordView& r) {
    if (FState.MapMode != 7 && FState.MapMode != 8) return;
    const double xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
    if (xNum == 0 || xDen == 0 || yNum == 0 || yDen == 0) return;
    FState.WindowExt.X = FState.WindowExt.X * xNum / xDen;
    FState.WindowExt.Y = FState.WindowExt.Y * yNum / yDen;
}
void TCairoPlayer::OnEmfSetMapMode(const TRecordView& r) {
    const std::uint32_t mode = r.U32(8);
    if (mode < 1 || mode > 8) return;
    FState.MapMode = mode;
    // The fixed modes do not read the extents. Setting them to 1 makes a later change to mode 7 or
    // 8 begin with a scale of 1; a change between 7 and 8 keeps them.
    if (mode == 1 || (mode >= 2 && mode <= 6)) {
        FState.WindowExt = {1, 1};
        FState.ViewportExt = {1, 1};
    }
}
void TCairoPlayer::OnEmfSetPixel(const TRecordView& r) {
    double x = r.I32(8);
    double y = r.I32(12);
    cairo_matrix_t m = LogicalToDevice();
    cairo_matrix_transform_point(&m, &x, &y);
    // Rounding down finds the pixel that contains the point: 10.7 fills the pixel from 10 to 11.
    FillRectDevice(std::floor(x), std::floor(y), std::floor(x) + 1, std::floor(y) + 1,
                   ColorRef(r.U32(16)));
}
void TCairoPlayer::OnEmfSetMiterLimit(const TRecordView& r) {
    const double limit = r.U32(8);
    // A limit outside 1 to 1000 leaves the previous one in force.
    if (limit >= 1 && limit <= 1000) FState.MiterLimit = limit;
}
void TCairoPlayer::OnEmfMoveTo(const TRecordView& r) {
    FState.Current = {static_cast<double>(r.I32(8)), static_cast<double>(r.I32(12))};
    // Inside a path cairo has to be told as well, so that the next line begins a new figure.
    // Outside one, the line handlers start from the stored position themselves.
    if (FInPath) {
        UseLogical(false);
        cairo_move_to(FCr, FState.Current.X, FState.Current.Y);
        UseDevice();
    }
}
void TCairoPlayer::OnEmfLineTo(const TRecordView& r) {
    LineTo({static_cast<double>(r.I32(8)), static_cast<double>(r.I32(12))});
}
void TCairoPlayer::LineTo(const TPointD& to) {
    const TPointD from = FState.Current;
    Shape(
        [&] {
            // Outside a path Shape has emptied cairo's path, so the start has to be given. Inside
            // one it is needed for the first point alone; after that the line continues the
            // figure.
            if (!FInPath || !cairo_has_current_point(FCr)) cairo_move_to(FCr, from.X, from.Y);
            cairo_line_to(FCr, to.X, to.Y);
        },
        false, true);
    FState.Current = to;
}
void TCairoPlayer::OnEmfExcludeClipRect(const TRecordView& r) {
    ClipRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), true);
}
void TCairoPlayer::OnEmfIntersectClipRect(const TRecordView& r) {
    ClipRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), false);
}
void TCairoPlayer::OnEmfSetWorldTransform(const TRecordView& r) {
    // The record's order m11, m12, m21, m22, dx, dy is the order cairo_matrix_init takes: xx, yx,
    // xy, yy, x0, y0.
    cairo_matrix_init(&FState.World, r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24),
                      r.F32(28));
}
void TCairoPlayer::OnEmfModifyWorldTransform(const TRecordView& r) {
    cairo_matrix_t x;
    cairo_matrix_init(&x, r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
    switch (r.U32(32)) {
        case 1:  // MWT_IDENTITY
            cairo_matrix_init_identity(&FState.World);
            break;
        case 2:  // MWT_LEFTMULTIPLY: the new transform applies first
            // The first argument applies first, and cairo allows the result to be one of the
            // operands. Case 3 has the operands the other way round.
            cairo_matrix_multiply(&FState.World, &x, &FState.World);
            break;
        case 3:  // MWT_RIGHTMULTIPLY
            cairo_matrix_multiply(&FState.World, &FState.World, &x);
            break;
        case 4:  // MWT_SET
            FState.World = x;
            break;
        default:
            break;
    }
}
void TCairoPlayer::OnEmfCreatePen(const TRecordView& r) {
    // ihPen, then LOGPEN: style, width (a point: only x counts), colour.
    TPenObject pen;
    pen.Style = r.U32(12);
    pen.Width = std::abs(r.I32(16));
    // Decided with the mapping in force at creation. Width 0 is cosmetic at any scale, width 1 as
    // long as it comes to no more than 1.5 pixels; at a scale of 5 it makes a geometric pen 5
    // pixels wide.
    pen.Cosmetic = pen.Width <= 1 && pen.Width * DeviceScale() <= 1.5;
    pen.Color = ColorRef(r.U32(24));
    StoreObject(r.U32(8), pen);
}
void TCairoPlayer::OnEmfExtCreatePen(const TRecordView& r) {
    // ihPen, the pattern DIB's offsets (unused: pens draw in their colour), LOGPEN_EX: style,
    // width, brush style, colour, hatch, style entries.
    TPenObject pen;
    pen.Style = r.U32(28);
    pen.Width = r.U32(32);
    pen.Cosmetic = (pen.Style & kPsGeometric) == 0;
    pen.Color = ColorRef(r.U32(40));
    // A pen with a null brush draws nothing. The line style is exchanged for kPsNull, which
    // PenVisible looks for, while the cap and join bits stay.
    if (r.U32(36) == kBsNull) pen.Style = (pen.Style & ~kPsStyleMask) | kPsNull;
    StoreObject(r.U32(8), pen);
}
void TCairoPlayer::OnEmfCreateBrush(const TRecordView& r) {
    TBrushObject brush;
    brush.Style = r.U32(12);
    brush.Color = ColorRef(r.U32(16));
    brush.Hatch = r.U32(20);
    // The other styles need a bitmap that this record does not carry, so they paint in the plain
    // colour.
    if (brush.Style != kBsSolid && brush.Style != kBsNull && brush.Style != kBsHatched)
        brush.Style = kBsSolid;
    StoreObject(r.U32(8), brush);
}
void TCairoPlayer::OnEmfCreateDibBrush(const TRecordView& r) {
    // ihBrush, usage, offBmi, cbBmi, offBits, cbBits (EMR_CREATEDIBPATTERNBRUSHPT and
    // EMR_CREATEMONOBRUSH alike).
    TBrushObject brush;
    brush.Style = kBsDibPattern;
    brush.Color = clBlack;
    const std::uint32_t offBmi = r.U32(16), cbBmi = r.U32(20), offBits = r.U32(24),
                        cbBits = r.U32(28);
    // A bitmap outside the record, or one with palette indices (usage 1), gives no tile. The brush
    // is stored all the same and then fills in black, so that selecting the slot does not leave
    // the previous brush in use.
    if (r.Has(offBmi, cbBmi) && r.Has(offBits, cbBits) && r.U32(12) != 1) {
        std::int32_t height = 0;
        brush.Pattern =
            DibSurface(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), height, std::nullopt);
    }
    StoreObject(r.U32(8), brush);
}
void TCairoPlayer::OnEmfCreateFont(const TRecordView& r) {
    // ihFont, then LOGFONTW: height, width, escapement, orientation, weight, italic,
    // underline, strike-out, charset, precisions, quality, pitch, 32 UTF-16 face characters.
    TFontObject font;
    font.Height = r.I32(12);
    font.Width = r.I32(16);
    font.Escapement = r.I32(20);
    // Byte 24, the orientation of the single characters, is passed over; DrawText turns the run by
    // the escapement.
    font.Weight = r.I32(28);
    font.Italic = r.U8(32) != 0;
    font.Underline = r.U8(33) != 0;
    font.StrikeOut = r.U8(34) != 0;
    font.CharSet = r.U8(35);
    // The name is 32 UTF-16 units from byte 40 and ends early at a zero. 40 + 64 = 104 is the
    // minimum size in the table, so these reads stay within the record.
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint16_t c = r.U16(40 + i * 2);
        if (c == 0) break;
        AppendUtf8(font.Face, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    StoreObject(r.U32(8), font);
}
void TCairoPlayer::OnEmfAngleArc(const TRecordView& r) {
    const double cx = r.I32(8), cy = r.I32(12), radius = r.U32(16);
    const double start = r.F32(20) * kPi / 180, sweep = r.F32(24) * kPi / 180;
    const TPointD from = FState.Current;
    Shape(
        [&] {
            // Together with the arc this gives a line from the current position to the arc's
            // start, which cairo adds by itself.
            cairo_move_to(FCr, from.X, from.Y);
            // Angles counter-clockwise with y up on the page, so negated in our y-down space.
            if (sweep >= 0)
                cairo_arc_negative(FCr, cx, cy, radius, -start, -(start + sweep));
            else
                cairo_arc(FCr, cx, cy, radius, -start, -(start + sweep));
        },
        false, true);
    // y is subtracted because the angles are meant with y pointing up: centre (50, 50), radius 10,
    // start 0 and sweep 90 degrees end at (50, 40).
    FState.Current = {cx + radius * std::cos(start + sweep), cy - radius * std::sin(start + sweep)};
}
void TCairoPlayer::OnEmfEllipse(const TRecordView& r) {
    Ellipse(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
}
void TCairoPlayer::Ellipse(double l, double t, double rt, double b) {
    Shape(
        [&] {
            // A flat box would scale by 0, and such a matrix would put cairo in an error state
            // that ends the picture.
            if (std::abs(rt - l) < 1e-9 || std::abs(b - t) < 1e-9) return;
            cairo_save(FCr);
            cairo_translate(FCr, (l + rt) / 2, (t + b) / 2);
            cairo_scale(FCr, std::abs(rt - l) / 2, std::abs(b - t) / 2);
            cairo_new_sub_path(FCr);
            cairo_arc(FCr, 0, 0, 1, 0, 2 * kPi);
            cairo_close_path(FCr);
            cairo_restore(FCr);
        },
        true, true);
}
void TCairoPlayer::OnEmfRectangle(const TRecordView& r) {
    Rectangle(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
}
void TCairoPlayer::Rectangle(double l, double t, double rt, double b) {
    Shape([&] { cairo_rectangle(FCr, l, t, rt - l, b - t); }, true, true);
}
void TCairoPlayer::OnEmfRoundRect(const TRecordView& r) {
    // The box, then the width and height of the corner ellipse.
    RoundRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28));
}
void TCairoPlayer::RoundRect(double left, double top, double right, double bottom,
                             double cornerWidth, double cornerHeight) {
    const double x0 = std::min(left, right), x1 = std::max(left, right);
    const double y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    // The radii are half the corner ellipse, but at most half the box: a corner width of 20 in a
    // box 12 wide gives 6 rather than 10, so that opposite corners do not overlap.
    const double rx = std::min(std::abs(cornerWidth) / 2, (x1 - x0) / 2);
    const double ry = std::min(std::abs(cornerHeight) / 2, (y1 - y0) / 2);
    Shape(
        [&] {
            if (rx <= 0 || ry <= 0) {
                cairo_rectangle(FCr, x0, y0, x1 - x0, y1 - y0);
                return;
            }
            // Adds a quarter of an ellipse beginning at the angle a0. The calls go from top right
            // to bottom right, bottom left and top left, and cairo joins each arc to the one
            // before by a line, which makes the straight edges.
            const auto corner = [&](double x, double y, double a0) {
                cairo_save(FCr);
                cairo_translate(FCr, x, y);
                cairo_scale(FCr, rx, ry);
                cairo_arc(FCr, 0, 0, 1, a0, a0 + kPi / 2);
                cairo_restore(FCr);
            };
            cairo_new_sub_path(FCr);
            corner(x1 - rx, y0 + ry, -kPi / 2);
            corner(x1 - rx, y1 - ry, 0);
            corner(x0 + rx, y1 - ry, kPi / 2);
            corner(x0 + rx, y0 + ry, kPi);
            cairo_close_path(FCr);
        },
        true, true);
}
void TCairoPlayer::OnEmfBeginPath(const TRecordView&) {
    // A finished path that was not used is dropped, and cairo's own path is emptied so that it
    // holds nothing but the figures of this bracket.
    FInPath = true;
    FPath.reset();
    cairo_new_path(FCr);
}
void TCairoPlayer::OnEmfEndPath(const TRecordView&) {
    if (!FInPath) return;
    FInPath = false;
    // Has to come before the copy: cairo_copy_path gives the points in the units of the current
    // matrix, and FPath is to hold device pixels.
    UseDevice();
    FPath.reset(cairo_copy_path(FCr));
    cairo_new_path(FCr);
}
void TCairoPlayer::OnEmfCloseFigure(const TRecordView&) {
    if (FInPath) cairo_close_path(FCr);
}
void TCairoPlayer::OnEmfAbortPath(const TRecordView&) {
    // Ends an open bracket and also discards a path that was finished but not used.
    FInPath = false;
    FPath.reset();
    cairo_new_path(FCr);
}
void TCairoPlayer::UsePath(bool fill, bool stroke) {
    // A bracket that is still open is ended first, because the path is taken from FPath and not
    // from cairo.
    if (FInPath) OnEmfEndPath(TRecordView({}));
    // cairo_copy_path reports a failure in the status of the path it returns, not by a null
    // pointer.
    if (!FPath || FPath->status != CAIRO_STATUS_SUCCESS) return;
    UseDevice();
    if (fill && BrushVisible() && FState.Rop2 != 11) {
        cairo_new_path(FCr);
        cairo_append_path(FCr, FPath.get());
        if (ApplyBrush(FState.Brush)) cairo_fill(FCr);
    }
    if (stroke && PenVisible() && FState.Rop2 != 11) {
        cairo_new_path(FCr);
        // The half pixel applies while the points are added. UseDevice then takes the translation
        // away, and the pen is applied in plain device pixels.
        cairo_translate(FCr, 0.5, 0.5);
        cairo_append_path(FCr, FPath.get());
        UseDevice();
        ApplyPen();
        cairo_stroke(FCr);
    }
    cairo_new_path(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
    FPath.reset();  // filling or stroking uses the path up
}
void TCairoPlayer::OnEmfSelectClipPath(const TRecordView& r) {
    if (FInPath) OnEmfEndPath(TRecordView({}));
    if (!FPath || FPath->status != CAIRO_STATUS_SUCCESS) return;
    const std::uint32_t mode = r.U32(8);
    // The modes are treated as in ClipRegion: replacing, OR and XOR begin with the full picture,
    // the others narrow the present clip.
    if (mode == 5 || mode == 2 || mode == 3) ResetClip();
    UseDevice();
    cairo_new_path(FCr);
    if (mode == 4) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(FCr, &x1, &y1, &x2, &y2);
        cairo_rectangle(FCr, x1 - 1, y1 - 1, x2 - x1 + 2, y2 - y1 + 2);
    }
    cairo_append_path(FCr, FPath.get());
    // Taking the path away works by the even-odd rule whatever the state says. In the other modes
    // the polygon fill mode decides what is inside.
    cairo_set_fill_rule(FCr, mode == 4 || FState.PolyFillMode != 2 ? CAIRO_FILL_RULE_EVEN_ODD
                                                                   : CAIRO_FILL_RULE_WINDING);
    cairo_clip(FCr);
    FPath.reset();
}
std::optional<TRegionObject> TCairoPlayer::ReadRegionData(const TRecordView& r, std::size_t at,
                                                          std::size_t size) const {
    // RGNDATAHEADER: header size (32), type (1), count, size, bounds; then count rectangles.
    if (size < 32 || !r.Has(at, size)) return std::nullopt;
    // The rectangles have to fit the record as well as the size given for the region: two of them
    // need 32 + 32 = 64 bytes. The test comes before reserve, so the count alone cannot cause a
    // large allocation.
    const std::uint64_t count = r.U32(at + 8);
    if (count > kMaxPoints || !r.Has(at + 32, count * 16) || 32 + count * 16 > size)
        return std::nullopt;
    TRegionObject region;
    region.Rects.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = at + 32 + i * 16;
        region.Rects.push_back({static_cast<double>(r.I32(p)), static_cast<double>(r.I32(p + 4)),
                                static_cast<double>(r.I32(p + 8)),
                                static_cast<double>(r.I32(p + 12))});
    }
    return region;
}
void TCairoPlayer::OnEmfExtSelectClipRgn(const TRecordView& r) {
    const std::uint32_t size = r.U32(8);
    const std::uint32_t mode = r.U32(12);
    if (size == 0) {
        if (mode == 5) ResetClip();  // RGN_COPY without a region: back to no clip
        return;
    }
    const std::optional<TRegionObject> region = ReadRegionData(r, 16, size);
    if (region) ClipRegion(&*region, mode, false);
}
void TCairoPlayer::OnEmfFillRgn(const TRecordView& r) {
    // Bounds, region size, brush index, region data.
    const std::optional<TRegionObject> region = ReadRegionData(r, 32, r.U32(24));
    const std::uint32_t index = r.U32(28);
    if (!region) return;
    TBrushObject brush;
    if ((index & 0x80000000u) != 0) {
        // SelectStock writes into FState, so the selected brush is put aside and brought back; the
        // stock brush is meant for this fill alone.
        const TBrushObject saved = FState.Brush;
        SelectStock(index & 0x7FFFFFFFu);
        brush = FState.Brush;
        FState.Brush = saved;
    } else if (index < FObjects.size() && std::holds_alternative<TBrushObject>(FObjects[index])) {
        brush = std::get<TBrushObject>(FObjects[index]);
    } else {
        return;
    }
    cairo_new_path(FCr);
    // The region is in reference-device pixels, so FInit applies without the world transform and
    // the page mapping.
    cairo_set_matrix(FCr, &FInit);
    for (const auto& rc : region->Rects)
        cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    UseDevice();
    if (ApplyBrush(brush)) cairo_fill(FCr);
    cairo_new_path(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
}
void TCairoPlayer::OnEmfPaintRgn(const TRecordView& r) {
    const std::optional<TRegionObject> region = ReadRegionData(r, 28, r.U32(24));
    if (!region || !BrushVisible()) return;
    cairo_new_path(FCr);
    cairo_set_matrix(FCr, &FInit);
    for (const auto& rc : region->Rects)
        cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    UseDevice();
    if (ApplyBrush(FState.Brush)) cairo_fill(FCr);
    cairo_new_path(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
}
void TCairoPlayer::OnEmfBitBlt(const TRecordView& r) {
    // Bounds, destination x, y, cx, cy, ROP, source x, y, source transform, background,
    // usage, offBmi, cbBmi, offBits, cbBits.
    const double x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
    const std::uint32_t rop = r.U32(40);
    const std::uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                        cbBits = r.U32(96);
    // Without a bitmap the operation concerns the brush and the destination alone.
    if (cbBmi == 0) {
        PatBlt(x, y, cx, cy, rop);
        return;
    }
    // The offsets come from the file and count from the start of the record, so they are tested
    // against all of it before Bytes takes the spans.
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    // The source size is the destination size, as this record does not stretch.
    DrawDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), r.U32(80), x, y, cx, cy, r.I32(44),
            r.I32(48), cx, cy, rop, false, std::nullopt, 1.0);
}
void TCairoPlayer::OnEmfStretchBlt(const TRecordView& r) {
    const double x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
    const std::uint32_t rop = r.U32(40);
    const std::uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                        cbBits = r.U32(96);
    if (cbBmi == 0) {
        PatBlt(x, y, cx, cy, rop);
        return;
    }
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    // The source size lies at bytes 100 and 104, behind the fields shared with EMR_BITBLT, hence
    // the larger minimum of 108 in the table.
    DrawDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), r.U32(80), x, y, cx, cy, r.I32(44),
            r.I32(48), r.I32(100), r.I32(104), rop, false, std::nullopt, 1.0);
}
void TCairoPlayer::OnEmfAlphaBlend(const TRecordView& r) {
    // As EMR_STRETCHBLT, the ROP field holding the blend function: only a constant alpha is
    // applied (per-pixel alpha would need the DIB's fourth byte).
    const double x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
    const std::uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                        cbBits = r.U32(96);
    if (cbBmi == 0 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    // The constant alpha is in bits 16 to 23: 0x00800000 gives 128 / 255, about 0.502.
    const double alpha = ((r.U32(40) >> 16) & 0xFF) / 255.0;
    DrawDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), r.U32(80), x, y, cx, cy, r.I32(44),
            r.I32(48), r.I32(100), r.I32(104), 0x00CC0020, false, std::nullopt, alpha);
}
void TCairoPlayer::OnEmfTransparentBlt(const TRecordView& r) {
    // As EMR_STRETCHBLT, the ROP field holding the colour that stays transparent.
    const double x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
    const std::uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                        cbBits = r.U32(96);
    if (cbBmi == 0 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    // DibSurface compares colours exactly, so a pixel that is off by one in a channel stays
    // opaque.
    DrawDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), r.U32(80), x, y, cx, cy, r.I32(44),
            r.I32(48), r.I32(100), r.I32(104), 0x00CC0020, false, ColorRef(r.U32(40)), 1.0);
}
void TCairoPlayer::OnEmfGradientFill(const TRecordView& r) {
    // Bounds, vertex count, count of rectangles or triangles, mode; the vertices (x, y, then
    // 16-bit red, green, blue, alpha); then the rectangles (two vertex indices) or triangles
    // (three).
    const std::uint64_t vertices = r.U32(24);
    const std::uint64_t shapes = r.U32(28);
    const std::uint32_t mode = r.U32(32);
    const std::uint64_t perShape = mode == 2 ? 12 : 8;
    // Modes 0 and 1 fill rectangles, 2 triangles. Four vertices and two triangles need 36 + 64 +
    // 24 = 124 bytes. Inside a path bracket the record is passed over, because filling would use
    // up the path being collected.
    if (mode > 2 || vertices > kMaxPoints || shapes > kMaxPoints || !r.Has(36, vertices * 16) ||
        !r.Has(36 + vertices * 16, shapes * perShape) || FInPath)
        return;
    struct TVertex {
        double X, Y, R, G, B;
    };
    const auto vertex = [&](std::uint64_t i) {
        const std::size_t at = static_cast<std::size_t>(36 + i * 16);
        // The colour sits in the high byte of each 16-bit channel, so full intensity is 0xFF00 =
        // 65280, which is the divisor. 0x8000 gives about 0.502.
        return TVertex{static_cast<double>(r.I32(at)), static_cast<double>(r.I32(at + 4)),
                       r.U16(at + 8) / 65280.0, r.U16(at + 10) / 65280.0, r.U16(at + 12) / 65280.0};
    };
    const std::size_t base = static_cast<std::size_t>(36 + vertices * 16);
    for (std::size_t k = 0; k < shapes; ++k) {
        const std::size_t at = base + k * static_cast<std::size_t>(perShape);
        const std::uint32_t a = r.U32(at), b = r.U32(at + 4);
        // For rectangles c is 0, which lets the test below check three indices in both cases.
        const std::uint32_t c = mode == 2 ? r.U32(at + 8) : 0;
        if (a >= vertices || b >= vertices || c >= vertices) continue;  // an index off the list
        const TVertex va = vertex(a), vb = vertex(b);
        TPattern pattern;
        cairo_new_path(FCr);
        UseLogical(false);
        if (mode == 2) {
            const TVertex vc = vertex(c);
            // cairo closes a patch of three sides into a triangle and blends the colours between
            // its corners 0, 1 and 2. The path added afterwards is the same triangle and limits
            // the fill to it.
            pattern.reset(cairo_pattern_create_mesh());
            cairo_mesh_pattern_begin_patch(pattern.get());
            cairo_mesh_pattern_move_to(pattern.get(), va.X, va.Y);
            cairo_mesh_pattern_line_to(pattern.get(), vb.X, vb.Y);
            cairo_mesh_pattern_line_to(pattern.get(), vc.X, vc.Y);
            cairo_mesh_pattern_set_corner_color_rgb(pattern.get(), 0, va.R, va.G, va.B);
            cairo_mesh_pattern_set_corner_color_rgb(pattern.get(), 1, vb.R, vb.G, vb.B);
            cairo_mesh_pattern_set_corner_color_rgb(pattern.get(), 2, vc.R, vc.G, vc.B);
            cairo_mesh_pattern_end_patch(pattern.get());
            cairo_move_to(FCr, va.X, va.Y);
            cairo_line_to(FCr, vb.X, vb.Y);
            cairo_line_to(FCr, vc.X, vc.Y);
            cairo_close_path(FCr);
        } else {
            // Colours run from the first vertex's corner to the second's, across or down.
            pattern.reset(mode == 0 ? cairo_pattern_create_linear(va.X, 0, vb.X, 0)
                                    : cairo_pattern_create_linear(0, va.Y, 0, vb.Y));
            // The first stop lies at the first vertex even if that is the right or lower corner,
            // so the direction of the run follows the order of the vertices.
            cairo_pattern_add_color_stop_rgb(pattern.get(), 0, va.R, va.G, va.B);
            cairo_pattern_add_color_stop_rgb(pattern.get(), 1, vb.R, vb.G, vb.B);
            cairo_rectangle(FCr, va.X, va.Y, vb.X - va.X, vb.Y - va.Y);
        }
        // The pattern is in logical units, as the path; both are taken under this matrix.
        cairo_set_source(FCr, pattern.get());
        cairo_fill(FCr);
        UseDevice();
    }
    cairo_new_path(FCr);
}
void TCairoPlayer::OnEmfSetDIBitsToDevice(const TRecordView& r) {
    // Bounds, destination x, y, source x, y, cx, cy, offBmi, cbBmi, offBits, cbBits, usage,
    // first scan line, scan lines.
    const std::uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56),
                        cbBits = r.U32(60);
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    const double cx = r.I32(40), cy = r.I32(44);
    // Source and destination have the same size. The true makes DrawDib count the source rows of a
    // bottom-up DIB from its bottom, and 0x00CC0020 is the plain copy.
    DrawDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), r.U32(64), r.I32(24), r.I32(28), cx,
            cy, r.I32(32), r.I32(36), cx, cy, 0x00CC0020, true, std::nullopt, 1.0);
}
void TCairoPlayer::OnEmfStretchDIBits(const TRecordView& r) {
    // Bounds, destination x, y, source x, y, cx, cy, offBmi, cbBmi, offBits, cbBits, usage,
    // ROP, destination cx, cy.
    const std::uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56),
                        cbBits = r.U32(60);
    const double x = r.I32(24), y = r.I32(28), cxDest = r.I32(72), cyDest = r.I32(76);
    if (cbBmi == 0) {
        PatBlt(x, y, cxDest, cyDest, r.U32(68));
        return;
    }
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    DrawDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits), r.U32(64), x, y, cxDest, cyDest,
            r.I32(32), r.I32(36), r.I32(40), r.I32(44), r.U32(68), true, std::nullopt, 1.0);
}
void TCairoPlayer::OnEmfExtTextOut(const TRecordView& r, bool wide) {
    // Bounds, graphics mode, x and y scale, then EMRTEXT: reference point, character count,
    // string offset, options, rectangle, spacing offset.
    const double x = r.I32(36), y = r.I32(40);
    const std::uint64_t count = r.U32(44);
    const std::uint32_t offString = r.U32(48);
    const std::uint32_t options = r.U32(52);
    const std::array<double, 4> rect = {
        static_cast<double>(r.I32(56)), static_cast<double>(r.I32(60)),
        static_cast<double>(r.I32(64)), static_cast<double>(r.I32(68))};
    const std::uint32_t offDx = r.U32(72);
    const std::uint64_t charBytes = wide ? 2 : 1;
    // The text must lie within the record; a count it cannot hold is damage.
    if (count > kMaxPoints || (count > 0 && !r.Has(offString, count * charBytes))) return;
    const std::span<const std::uint8_t> raw =
        count > 0 ? r.Bytes(offString, static_cast<std::size_t>(count * charBytes))
                  : std::span<const std::uint8_t>{};
    const std::vector<std::uint32_t> text = wide ? DecodeUtf16(raw) : DecodeAnsi(raw);
    std::vector<double> dx;
    std::vector<double> dy;
    // 0x2000 is ETO_PDY: a character then has a pair of distances, across and down, and takes 8
    // bytes instead of 4.
    const bool pdy = (options & 0x2000) != 0;
    const std::uint64_t step = pdy ? 8 : 4;
    // Spacing that is absent or does not fit the record does not drop the text; it is then set
    // with the font's own advances.
    if (offDx != 0 && count > 0 && r.Has(offDx, count * step)) {
        for (std::size_t i = 0; i < count; ++i) {
            dx.push_back(r.I32(offDx + i * step));
            if (pdy) dy.push_back(r.I32(offDx + i * step + 4));
        }
    }
    // An empty or inverted rectangle counts as none, and the options for filling and clipping then
    // have nothing to act on.
    const bool hasRect = rect[2] > rect[0] && rect[3] > rect[1];
    DrawText(x, y, text, options, hasRect ? std::optional(rect) : std::nullopt, dx, dy);
}

// ---- WMF records --------------------------------------------------------------------------

void TCairoPlayer::OnWmfSetWindowOrg(const TRecordView& r) {
    // WMF records hold parameters in the reverse order of the call, so y is at byte 6 and x at
    // byte 8. The handlers below for extents and positions read them the same way.
    FState.WindowOrg = {static_cast<double>(r.I16(8)), static_cast<double>(r.I16(6))};
}
void TCairoPlayer::OnWmfSetWindowExt(const TRecordView& r) {
    // An extent of 0 would leave PageMatrix without a scale; the previous window stays.
    if (r.I16(8) == 0 || r.I16(6) == 0) return;
    FState.WindowExt = {static_cast<double>(r.I16(8)), static_cast<double>(r.I16(6))};
}
void TCairoPlayer::OnWmfOffsetWindowOrg(const TRecordView& r) {
    FState.WindowOrg.X += r.I16(8);
    FState.WindowOrg.Y += r.I16(6);
}
void TCairoPlayer::OnWmfScaleWindowExt(const TRecordView& r) {
    // yDenom, yNum, xDenom, xNum.
    const double yDen = r.I16(6), yNum = r.I16(8), xDen = r.I16(10), xNum = r.I16(12);
    // One zero drops the record, as in the EMF handler. A window extent of 1000 with 3 and 2
    // becomes 1500, which makes the picture smaller, since the extent is the divisor of the scale.
    if (xNum == 0 || xDen == 0 || yNum == 0 || yDen == 0) return;
    FState.WindowExt.X = FState.WindowExt.X * xNum / xDen;
    FState.WindowExt.Y = FState.WindowExt.Y * yNum / yDen;
}
void TCairoPlayer::OnWmfMoveTo(const TRecordView& r) {
    FState.Current = {static_cast<double>(r.I16(8)), static_cast<double>(r.I16(6))};
}
void TCairoPlayer::OnWmfLineTo(const TRecordView& r) {
    // A WMF has no paths, so the line always starts at the current position.
    LineTo({static_cast<double>(r.I16(8)), static_cast<double>(r.I16(6))});
}
void TCairoPlayer::OnWmfExcludeClipRect(const TRecordView& r) {
    // The record holds bottom, right, top, left from byte 6 on. Read from byte 12 backwards they
    // come out as left, top, right, bottom.
    ClipRect(r.I16(12), r.I16(10), r.I16(8), r.I16(6), true);
}
void TCairoPlayer::OnWmfIntersectClipRect(const TRecordView& r) {
    ClipRect(r.I16(12), r.I16(10), r.I16(8), r.I16(6), false);
}
void TCairoPlayer::OnWmfEllipse(const TRecordView& r) {
    // Bottom, right, top, left.
    Ellipse(r.I16(12), r.I16(10), r.I16(8), r.I16(6));
}
void TCairoPlayer::OnWmfRectangle(const TRecordView& r) {
    Rectangle(r.I16(12), r.I16(10), r.I16(8), r.I16(6));
}
void TCairoPlayer::OnWmfRoundRect(const TRecordView& r) {
    // Height, width of the corner ellipse, then bottom, right, top, left.
    RoundRect(r.I16(16), r.I16(14), r.I16(12), r.I16(10), r.I16(8), r.I16(6));
}
void TCairoPlayer::OnWmfPatBlt(const TRecordView& r) {
    // ROP (32 bits), height, width, y, x.
    PatBlt(r.I16(16), r.I16(14), r.I16(12), r.I16(10), r.U32(6));
}
void TCairoPlayer::OnWmfSetPixel(const TRecordView& r) {
    // colour, y, x.
    double x = r.I16(12);
    double y = r.I16(10);
    cairo_matrix_t m = LogicalToDevice();
    cairo_matrix_transform_point(&m, &x, &y);
    FillRectDevice(std::floor(x), std::floor(y), std::floor(x) + 1, std::floor(y) + 1,
                   ColorRef(r.U32(6)));
}
void TCairoPlayer::OnWmfTextOut(const TRecordView& r) {
    // count, the string padded to a word, y, x.
    const std::size_t count = r.U16(6);
    // Rounded up to an even number: with 5 characters the string takes 6 bytes, y is at byte 14
    // and x at 16, and the record has to be 18 bytes long. The padding byte is not decoded.
    const std::size_t padded = (count + 1) & ~std::size_t{1};
    if (!r.Has(8, padded + 4)) return;
    const std::vector<std::uint32_t> text = DecodeAnsi(r.Bytes(8, count));
    const double y = r.I16(8 + padded), x = r.I16(10 + padded);
    DrawText(x, y, text, 0, std::nullopt, {}, {});
}
void TCairoPlayer::OnWmfExtTextOut(const TRecordView& r) {
    // y, x, count, options, [rectangle when clipped or opaque], string padded, [spacing].
    const double y = r.I16(6), x = r.I16(8);
    const std::size_t count = r.U16(10);
    const std::uint32_t options = r.U16(12);
    std::size_t at = 14;
    std::optional<std::array<double, 4>> rect;
    // The rectangle is in the record only if one of the bits 2 (opaque) and 4 (clipped) is set.
    // The string begins at byte 22 with it and at byte 14 without it.
    if ((options & 0x0006) != 0) {
        if (!r.Has(at, 8)) return;
        rect = std::array<double, 4>{
            static_cast<double>(r.I16(at)), static_cast<double>(r.I16(at + 2)),
            static_cast<double>(r.I16(at + 4)), static_cast<double>(r.I16(at + 6))};
        at += 8;
    }
    // Tests the bare count, so a missing padding byte at the end of the record does not cost the
    // text.
    if (!r.Has(at, count)) return;
    const std::vector<std::uint32_t> text = DecodeAnsi(r.Bytes(at, count));
    at += (count + 1) & ~std::size_t{1};
    std::vector<double> dx;
    // One 16-bit distance for each byte of the text. When the record ends before them, DrawText
    // uses the font's advances.
    if (count > 0 && r.Has(at, count * 2)) {
        for (std::size_t i = 0; i < count; ++i) dx.push_back(r.I16(at + i * 2));
    }
    DrawText(x, y, text, options, rect, dx, {});
}
void TCairoPlayer::WmfPoly(const TRecordView& r, bool closed) {
    const std::size_t count = r.U16(6);
    if (count == 0 || !r.Has(8, count * 4)) return;
    Shape(
        [&] {
            for (std::size_t i = 0; i < count; ++i) {
                // Points are stored x first; the reverse order of WMF parameters does not apply
                // inside a point list.
                const double x = r.I16(8 + i * 4), y = r.I16(10 + i * 4);
                if (i == 0)
                    cairo_move_to(FCr, x, y);
                else
                    cairo_line_to(FCr, x, y);
            }
            if (closed) cairo_close_path(FCr);
        },
        closed, true);
}
void TCairoPlayer::OnWmfPolyPolygon(const TRecordView& r) {
    // figures, their counts, then the points.
    const std::size_t figures = r.U16(6);
    if (!r.Has(8, figures * 2)) return;
    // The counts are added up first so that a single test covers the points of all figures. The
    // loop below then uses the same counts and stays within the tested bytes.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < figures; ++i) total += r.U16(8 + i * 2);
    const std::size_t base = 8 + figures * 2;
    if (!r.Has(base, total * 4)) return;
    Shape(
        [&] {
            std::size_t at = base;
            for (std::size_t f = 0; f < figures; ++f) {
                const std::size_t n = r.U16(8 + f * 2);
                for (std::size_t k = 0; k < n; ++k, at += 4) {
                    if (k == 0)
                        cairo_move_to(FCr, r.I16(at), r.I16(at + 2));
                    else
                        cairo_line_to(FCr, r.I16(at), r.I16(at + 2));
                }
                if (n > 0) cairo_close_path(FCr);
            }
        },
        true, true);
}
void TCairoPlayer::OnWmfSelectClipRegion(const TRecordView& r) {
    const std::uint32_t index = r.U16(6);
    if (index >= FObjects.size()) return;
    // A slot that is empty or holds another kind of object leaves the clip as it is.
    if (const auto* region = std::get_if<TRegionObject>(&FObjects[index]))
        ClipRegion(region, 5, true);
}
void TCairoPlayer::OnWmfFillRegion(const TRecordView& r) {
    // region index, brush index.
    const std::uint32_t regionIndex = r.U16(6), brushIndex = r.U16(8);
    if (regionIndex >= FObjects.size() || brushIndex >= FObjects.size()) return;
    const auto* region = std::get_if<TRegionObject>(&FObjects[regionIndex]);
    const auto* brush = std::get_if<TBrushObject>(&FObjects[brushIndex]);
    if (region == nullptr || brush == nullptr) return;
    cairo_new_path(FCr);
    // WMF regions are in logical units, unlike those of an EMF, so they take the full mapping and
    // not FInit.
    UseLogical(false);
    for (const auto& rc : region->Rects)
        cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    UseDevice();
    // The brush is used straight from its slot; the one selected in FState stays selected.
    if (ApplyBrush(*brush)) cairo_fill(FCr);
    cairo_new_path(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
}
void TCairoPlayer::OnWmfPaintRegion(const TRecordView& r) {
    const std::uint32_t regionIndex = r.U16(6);
    if (regionIndex >= FObjects.size()) return;
    const auto* region = std::get_if<TRegionObject>(&FObjects[regionIndex]);
    if (region == nullptr) return;
    cairo_new_path(FCr);
    UseLogical(false);
    for (const auto& rc : region->Rects)
        cairo_rectangle(FCr, rc[0], rc[1], rc[2] - rc[0], rc[3] - rc[1]);
    UseDevice();
    if (ApplyBrush(FState.Brush)) cairo_fill(FCr);
    cairo_new_path(FCr);
    cairo_set_operator(FCr, CAIRO_OPERATOR_OVER);
}
void TCairoPlayer::OnWmfCreatePen(const TRecordView& r) {
    // style, width (x, y), colour.
    TPenObject pen;
    pen.Style = r.U16(6);
    // The width is a point whose x is at byte 8; its y at byte 10 is passed over, and the colour
    // follows at byte 12.
    pen.Width = std::abs(r.I16(8));
    pen.Cosmetic = pen.Width <= 1 && pen.Width * DeviceScale() <= 1.5;
    pen.Color = ColorRef(r.U32(12));
    StoreWmfObject(pen);
}
void TCairoPlayer::OnWmfCreateBrush(const TRecordView& r) {
    // style, colour, hatch.
    TBrushObject brush;
    brush.Style = r.U16(6);
    brush.Color = ColorRef(r.U32(8));
    brush.Hatch = r.U16(12);
    if (brush.Style != kBsSolid && brush.Style != kBsNull && brush.Style != kBsHatched)
        brush.Style = kBsSolid;
    StoreWmfObject(brush);
}
void TCairoPlayer::OnWmfCreateDibBrush(const TRecordView& r) {
    // style, usage, then a packed DIB (header, table, bits) to the record's end.
    TBrushObject brush;
    brush.Style = kBsDibPattern;
    brush.Color = clBlack;
    const std::size_t dibAt = 10;
    // Asks for more than a 40-byte header behind byte 10. Where the colour table ends is left to
    // the bitmap reader, so the whole rest goes in as one block with no separate bits.
    if (r.U16(8) != 1 && r.Size() > dibAt + 40) {
        const std::span<const std::uint8_t> dib = r.Bytes(dibAt, r.Size() - dibAt);
        std::int32_t height = 0;
        brush.Pattern = DibSurface(dib, {}, height, std::nullopt);
    }
    StoreWmfObject(brush);
}
void TCairoPlayer::OnWmfCreateFont(const TRecordView& r) {
    // height, width, escapement, orientation, weight (i16), italic, underline, strike-out,
    // charset, precisions, quality, pitch (u8), then the face name (up to 32 bytes).
    TFontObject font;
    font.Height = r.I16(6);
    font.Width = r.I16(8);
    font.Escapement = r.I16(10);
    font.Weight = r.I16(14);
    font.Italic = r.U8(16) != 0;
    font.Underline = r.U8(17) != 0;
    font.StrikeOut = r.U8(18) != 0;
    font.CharSet = r.U8(19);
    // The record may end before the name has 32 bytes, so the loop tests each byte before reading
    // it, where the EMF record has a fixed length.
    for (std::size_t i = 0; i < 32 && r.Has(24 + i, 1); ++i) {
        const std::uint8_t c = r.U8(24 + i);
        if (c == 0) break;
        AppendUtf8(font.Face, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    }
    StoreWmfObject(font);
}
void TCairoPlayer::OnWmfCreateRegion(const TRecordView& r) {
    // The region header (ten words), then scans: count, top, bottom, count pairs of left and
    // right, count again. Taken as the scans' rectangles.
    TRegionObject region;
    const std::size_t scans = r.U16(6 + 10);
    std::size_t at = 6 + 20;
    for (std::size_t s = 0; s < scans && r.Has(at, 6); ++s) {
        const std::size_t count = r.U16(at);
        const double top = r.I16(at + 2), bottom = r.I16(at + 4);
        if (!r.Has(at + 6, count * 4 + 2)) break;
        for (std::size_t k = 0; k + 1 < count + 1 && k < count / 2 * 2; k += 2) {
            region.Rects.push_back({static_cast<double>(r.I16(at + 6 + k * 2)), top,
                                    static_cast<double>(r.I16(at + 8 + k * 2)), bottom});
        }
        at += 6 + count * 2 + 2;
    }
    // Stored even when no rectangle was read, so that the slot numbers of later objects still
    // hold.
    StoreWmfObject(std::move(region));
}
void TCairoPlayer::OnWmfDibBitBlt(const TRecordView& r) {
    // ROP, source y, x, height, width, destination y, x, then the DIB. Without a bitmap the
    // record has one more reserved word and paints the brush.
    const std::uint32_t rop = r.U32(6);
    const std::size_t words = (r.Size() - 6) / 2;
    if (words == 9) {
        PatBlt(r.I16(22), r.I16(20), r.I16(16), r.I16(14), rop);
        return;
    }
    const double ySrc = r.I16(10), xSrc = r.I16(12), h = r.I16(14), w = r.I16(16),
                 yDest = r.I16(18), xDest = r.I16(20);
    // The DIB begins at byte 22; a record that ends there has nothing to draw.
    if (r.Size() <= 22) return;
    DrawDib(r.Bytes(22, r.Size() - 22), {}, 0, xDest, yDest, w, h, xSrc, ySrc, w, h, rop, false,
            std::nullopt, 1.0);
}
void TCairoPlayer::OnWmfDibStretchBlt(const TRecordView& r) {
    // ROP, source height, width, y, x, destination height, width, y, x, then the DIB.
    const std::uint32_t rop = r.U32(6);
    // Eleven words behind the 6-byte head, 28 bytes in all, is the form without a bitmap. Its
    // extra word pushes the destination fields on by two bytes, so the height is at byte 20 there
    // and at byte 18 below.
    const std::size_t words = (r.Size() - 6) / 2;
    if (words == 11) {
        PatBlt(r.I16(26), r.I16(24), r.I16(22), r.I16(20), rop);
        return;
    }
    const double srcH = r.I16(10), srcW = r.I16(12), ySrc = r.I16(14), xSrc = r.I16(16),
                 dstH = r.I16(18), dstW = r.I16(20), yDest = r.I16(22), xDest = r.I16(24);
    if (r.Size() <= 26) return;
    DrawDib(r.Bytes(26, r.Size() - 26), {}, 0, xDest, yDest, dstW, dstH, xSrc, ySrc, srcW, srcH,
            rop, false, std::nullopt, 1.0);
}
void TCairoPlayer::OnWmfStretchDib(const TRecordView& r) {
    // ROP, usage, source height, width, y, x, destination height, width, y, x, the DIB.
    const std::uint32_t rop = r.U32(6);
    const std::uint32_t usage = r.U16(10);
    const double srcH = r.I16(12), srcW = r.I16(14), ySrc = r.I16(16), xSrc = r.I16(18),
                 dstH = r.I16(20), dstW = r.I16(22), yDest = r.I16(24), xDest = r.I16(26);
    if (r.Size() <= 28) return;
    // The DIB is passed whole, with no separate bits. The true makes the source rows of a
    // bottom-up DIB count from its bottom.
    DrawDib(r.Bytes(28, r.Size() - 28), {}, usage, xDest, yDest, dstW, dstH, xSrc, ySrc, srcW, srcH,
            rop, true, std::nullopt, 1.0);
}
void TCairoPlayer::OnWmfSetDIBitsToDevice(const TRecordView& r) {
    // usage, scan count, start scan, source y, x, height, width, destination y, x, the DIB.
    const std::uint32_t usage = r.U16(6);
    const double ySrc = r.I16(12), xSrc = r.I16(14), h = r.I16(16), w = r.I16(18),
                 yDest = r.I16(20), xDest = r.I16(22);
    if (r.Size() <= 24) return;
    DrawDib(r.Bytes(24, r.Size() - 24), {}, usage, xDest, yDest, w, h, xSrc, ySrc, w, h, 0x00CC0020,
            true, std::nullopt, 1.0);
}

// ---- the dispatch tables ------------------------------------------------------------------

const std::vector<TCairoPlayer::TEntry>& TCairoPlayer::EmfTable() {
    using P = TCairoPlayer;
    // Type, the smallest record that holds the fixed fields its handler reads, handler.
    static const std::vector<TEntry> kTable = {
        {2, 28, &P::OnEmfPolyBezier},
        {3, 28, &P::OnEmfPolygon},
        {4, 28, &P::OnEmfPolyline},
        {5, 28, &P::OnEmfPolyBezierTo},
        {6, 28, &P::OnEmfPolylineTo},
        {7, 32, &P::OnEmfPolyPolyline},
        {8, 32, &P::OnEmfPolyPolygon},
        {9, 16, &P::OnEmfSetWindowExt},
        {10, 16, &P::OnEmfSetWindowOrg},
        {11, 16, &P::OnEmfSetViewportExt},
        {12, 16, &P::OnEmfSetViewportOrg},
        {15, 20, &P::OnEmfSetPixel},
        {17, 12, &P::OnEmfSetMapMode},
        {18, 12, &P::OnEmfSetBkMode},
        {19, 12, &P::OnEmfSetPolyFillMode},
        {20, 12, &P::OnEmfSetRop2},
        {22, 12, &P::OnEmfSetTextAlign},
        {24, 12, &P::OnEmfSetTextColor},
        {25, 12, &P::OnEmfSetBkColor},
        {27, 16, &P::OnEmfMoveTo},
        {29, 24, &P::OnEmfExcludeClipRect},
        {30, 24, &P::OnEmfIntersectClipRect},
        {31, 24, &P::OnEmfScaleViewportExt},
        {32, 24, &P::OnEmfScaleWindowExt},
        {33, 8, &P::OnEmfSaveDC},
        {34, 12, &P::OnEmfRestoreDC},
        {35, 32, &P::OnEmfSetWorldTransform},
        {36, 36, &P::OnEmfModifyWorldTransform},
        {37, 12, &P::OnEmfSelectObject},
        {38, 28, &P::OnEmfCreatePen},
        {39, 24, &P::OnEmfCreateBrush},
        {40, 12, &P::OnEmfDeleteObject},
        {41, 28, &P::OnEmfAngleArc},
        {42, 24, &P::OnEmfEllipse},
        {43, 24, &P::OnEmfRectangle},
        {44, 32, &P::OnEmfRoundRect},
        {45, 40, &P::OnEmfArc},
        {46, 40, &P::OnEmfChord},
        {47, 40, &P::OnEmfPie},
        {54, 16, &P::OnEmfLineTo},
        {55, 40, &P::OnEmfArcTo},
        {56, 28, &P::OnEmfPolyDraw},
        {57, 12, &P::OnEmfSetArcDirection},
        {58, 12, &P::OnEmfSetMiterLimit},
        {59, 8, &P::OnEmfBeginPath},
        {60, 8, &P::OnEmfEndPath},
        {61, 8, &P::OnEmfCloseFigure},
        {62, 8, &P::OnEmfFillPath},
        {63, 8, &P::OnEmfStrokeAndFillPath},
        {64, 8, &P::OnEmfStrokePath},
        {67, 12, &P::OnEmfSelectClipPath},
        {68, 8, &P::OnEmfAbortPath},
        {71, 32, &P::OnEmfFillRgn},
        {74, 28, &P::OnEmfPaintRgn},
        {75, 16, &P::OnEmfExtSelectClipRgn},
        {76, 100, &P::OnEmfBitBlt},
        {77, 108, &P::OnEmfStretchBlt},
        {80, 76, &P::OnEmfSetDIBitsToDevice},
        {81, 80, &P::OnEmfStretchDIBits},
        {82, 104, &P::OnEmfCreateFont},
        {83, 76, &P::OnEmfExtTextOutA},
        {84, 76, &P::OnEmfExtTextOutW},
        {85, 28, &P::OnEmfPolyBezier16},
        {86, 28, &P::OnEmfPolygon16},
        {87, 28, &P::OnEmfPolyline16},
        {88, 28, &P::OnEmfPolyBezierTo16},
        {89, 28, &P::OnEmfPolylineTo16},
        {90, 32, &P::OnEmfPolyPolyline16},
        {91, 32, &P::OnEmfPolyPolygon16},
        {93, 32, &P::OnEmfCreateDibBrush},
        {94, 32, &P::OnEmfCreateDibBrush},
        {95, 52, &P::OnEmfExtCreatePen},
        {114, 108, &P::OnEmfAlphaBlend},
        {116, 108, &P::OnEmfTransparentBlt},
        {118, 36, &P::OnEmfGradientFill},
    };
    // Built on the first call and shared by later players. Play keeps pointers to the entries
    // while it runs, so the vector must not change once it is built.
    return kTable;
}

const std::vector<TCairoPlayer::TEntry>& TCairoPlayer::WmfTable() {
    using P = TCairoPlayer;
    // Function, the smallest record (6-byte head plus the fixed parameters), handler.
    static const std::vector<TEntry> kTable = {
        {0x0201, 10, &P::OnWmfSetBkColor},
        {0x0102, 8, &P::OnWmfSetBkMode},
        {0x0104, 8, &P::OnWmfSetRop2},
        {0x0106, 8, &P::OnWmfSetPolyFillMode},
        {0x0209, 10, &P::OnWmfSetTextColor},
        {0x012E, 8, &P::OnWmfSetTextAlign},
        {0x020B, 10, &P::OnWmfSetWindowOrg},
        {0x020C, 10, &P::OnWmfSetWindowExt},
        {0x020F, 10, &P::OnWmfOffsetWindowOrg},
        {0x0410, 14, &P::OnWmfScaleWindowExt},
        {0x0214, 10, &P::OnWmfMoveTo},
        {0x0213, 10, &P::OnWmfLineTo},
        {0x0415, 14, &P::OnWmfExcludeClipRect},
        {0x0416, 14, &P::OnWmfIntersectClipRect},
        {0x0817, 22, &P::OnWmfArc},
        {0x0830, 22, &P::OnWmfChord},
        {0x081A, 22, &P::OnWmfPie},
        {0x0418, 14, &P::OnWmfEllipse},
        {0x041B, 14, &P::OnWmfRectangle},
        {0x061C, 18, &P::OnWmfRoundRect},
        {0x061D, 18, &P::OnWmfPatBlt},
        {0x001E, 6, &P::OnWmfSaveDC},
        {0x0127, 8, &P::OnWmfRestoreDC},
        {0x041F, 14, &P::OnWmfSetPixel},
        {0x0521, 8, &P::OnWmfTextOut},
        {0x0A32, 14, &P::OnWmfExtTextOut},
        {0x0324, 8, &P::OnWmfPolygon},
        {0x0325, 8, &P::OnWmfPolyline},
        {0x0538, 8, &P::OnWmfPolyPolygon},
        {0x012D, 8, &P::OnWmfSelectObject},
        {0x01F0, 8, &P::OnWmfDeleteObject},
        {0x012C, 8, &P::OnWmfSelectClipRegion},
        {0x0228, 10, &P::OnWmfFillRegion},
        {0x012B, 8, &P::OnWmfPaintRegion},
        {0x02FA, 16, &P::OnWmfCreatePen},
        {0x02FC, 14, &P::OnWmfCreateBrush},
        {0x0142, 10, &P::OnWmfCreateDibBrush},
        {0x02FB, 24, &P::OnWmfCreateFont},
        {0x06FF, 26, &P::OnWmfCreateRegion},
        {0x00F7, 6, &P::OnWmfCreatePalette},
        {0x01F9, 6, &P::OnWmfCreatePatternBrush},
        {0x0940, 22, &P::OnWmfDibBitBlt},
        {0x0B41, 26, &P::OnWmfDibStretchBlt},
        {0x0F43, 28, &P::OnWmfStretchDib},
        {0x0D33, 24, &P::OnWmfSetDIBitsToDevice},
    };
    // Play files the entries by the low byte of their function, one entry per byte. A new entry
    // has to have a low byte of its own, or the later of the two displaces the other without
    // notice.
    return kTable;
}

// cairo and fontconfig keep their caches and fontconfig its configuration for the life of the
// process; released at its end, so that a leak checker sees a clean heap (every drawing is
// over by then: players live only within PlayMetafile).
void ReleaseFontCachesAtExit() {
    // However many pictures are drawn, and from whichever threads, the exit handler is registered
    // once.
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
}

}  // namespace

// Copies the visible part of the bitmap to a surface, plays the records over it and copies the
// result back. Surface pixel (0, 0) is the target's (clip.Left, clip.Top), so memory follows the
// clip: a picture stretched to 10000 pixels on a canvas 200 wide needs 200 columns. The target is
// written at the very end, so an exception before that leaves it unchanged.
void PlayMetafile(std::span<const std::uint8_t> bytes, const TMetafileHeader& header,
                  TBitmap& target, const TRect& rect, const TRect& clip) {
    ReleaseFontCachesAtExit();
    const int width = clip.Width();
    const int height = clip.Height();
    const TSurface surface = MakeSurface(CAIRO_FORMAT_RGB24, width, height);
    // The canvas's pixels go onto the surface first: the picture is drawn over them.
    cairo_surface_flush(surface.get());
    std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // 24-bit bitmaps are read and written by row pointer. For the other formats the bitmap's own
    // pixel methods convert the colours one at a time.
    const bool direct = target.PixelFormat() == TPixelFormat::pf24bit;
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint8_t* src = direct ? target.ScanLine(clip.Top + y) : nullptr;
        for (int x = 0; x < width; ++x) {
            TColor c = 0;
            if (direct) {
                const std::uint8_t* p = src + 3 * static_cast<std::ptrdiff_t>(clip.Left + x);
                c = RGBColor(p[2], p[1], p[0]);
            } else {
                c = target.GetPixelColor(clip.Left + x, clip.Top + y);
            }
            row[x] = 0xFF000000u | (std::uint32_t{GetRValue(c)} << 16) |
                     (std::uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    {
        // The inner scope ends the player first and then the context, so the drawing is over
        // before the pixels are read back.
        TContext cr(cairo_create(surface.get()));
        TCairoPlayer player(bytes, header, cr.get(), rect, clip);
        player.Play();
    }
    // cairo may hold drawing back; after the flush the memory behind data shows the finished
    // picture.
    cairo_surface_flush(surface.get());
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* dst = direct ? target.ScanLine(clip.Top + y) : nullptr;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = row[x];
            if (direct) {
                std::uint8_t* p = dst + 3 * static_cast<std::ptrdiff_t>(clip.Left + x);
                // Blue is in the lowest byte of the surface's pixel and first in the bitmap's, so
                // the bytes go out in the order in which they were read.
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v >> 8);
                p[2] = static_cast<std::uint8_t>(v >> 16);
            } else {
                target.SetPixelColor(
                    clip.Left + x, clip.Top + y,
                    RGBColor(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v)));
            }
        }
    }
}
