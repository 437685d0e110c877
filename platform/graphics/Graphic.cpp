// Shared behaviour of pictures: change and progress notification, file load and save.
#include "platform/graphics/Graphic.h"

#include "platform/core/Exceptions.h"
#include "platform/io/Stream.h"

bool TGraphic::Equals(TGraphic* graphic) {
    if (graphic == nullptr) return false;
    // Emptiness is settled before the class check, so two empty pictures of different classes are
    // equal.
    if (GetEmpty() || graphic->GetEmpty()) return GetEmpty() && graphic->GetEmpty();
    if (ClassName() != graphic->ClassName()) return false;
    // Both pictures are serialised completely into memory, so two that look alike but save
    // differently, say in another pixel format, are unequal.
    TMemoryStream mine;
    TMemoryStream theirs;
    WriteData(mine);
    graphic->WriteData(theirs);
    return mine.Bytes() == theirs.Bytes();
}

void TGraphic::WriteData(TStream& stream) { SaveToStream(stream); }

void TGraphic::LoadFromClipboardFormat(TClipboardFormat, const std::vector<std::uint8_t>&,
                                       TPaletteHandle) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}

void TGraphic::SaveToClipboardFormat(TClipboardFormat&, std::vector<std::uint8_t>&,
                                     TPaletteHandle&) {
    throw EInvalidGraphic(PlatformMessages::kInvalidBitmap);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmCreate);
    SaveToStream(stream);
    // Flushed before the destructor runs, so an exception from the flush still reaches the caller.
    stream.Flush();
}

// True notifies through OnChange even when the flag is already set; false clears it silently.
void TGraphic::SetModified(bool value) {
    if (value)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::SetTransparent(bool value) {
    // Storing the same value again neither marks the picture modified nor notifies.
    if (value != FTransparent) {
        FTransparent = value;
        Changed(this);
    }
}

void TGraphic::Changed(TObject*) {
    // Set before the handler runs, so OnChange sees Modified() as true and may reset it. The
    // handler gets this picture as sender, whatever the caller passed.
    FModified = true;
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, std::uint8_t percent, bool redrawNow,
                        const TRect& rect, const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percent, redrawNow, rect, message);
}
